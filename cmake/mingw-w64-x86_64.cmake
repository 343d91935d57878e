# Cross build for 64-bit Windows with Debian's MinGW-w64, posix-thread variant (the win32-thread
# variant of GCC 12 has no std::thread or std::mutex). Everything is linked statically, so each .exe
# imports only system DLLs. Programs built here run on this machine through wine, which is how the
# content builder, test discovery and ctest reach them.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUIRVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUIRVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUIRVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUIRVANE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${QUIRVANE_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${QUIRVANE_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${QUIRVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib ships an import library beside its archive: take the archive.
set(ZLIB_USE_STATIC_LIBS ON)

# 64-bit x86 uses SSE2 for float and double, as on Linux; no fused multiply-add.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(QUIRVANE_WINE NAMES wine wine64)
if(QUIRVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUIRVANE_WINE})
endif()
