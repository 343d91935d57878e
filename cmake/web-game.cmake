# The browser build of the game (QUIRVANE_PLATFORM=web, configured with Emscripten's toolchain): the game
# library, the web backend and src/main_web.cpp, linked into quirvane.js + quirvane.wasm, with the game
# directory QUIRVANE_WEB_GAME_DIR packaged beside them as quirvane.data (mounted at /game). The tools,
# tests and content generators are not part of it: scripts/build-web makes the game directory with the
# native build and hands it over.
set(QUIRVANE_WEB_GAME_DIR "" CACHE PATH "The game directory to package with the browser build")
if(NOT IS_DIRECTORY "${QUIRVANE_WEB_GAME_DIR}")
  message(FATAL_ERROR "QUIRVANE_WEB_GAME_DIR must name the game directory to package (see scripts/build-web)")
endif()

file(GLOB WEB_SOURCES CONFIGURE_DEPENDS src/platform/web/*.cpp)
add_library(quirvane_web STATIC ${WEB_SOURCES})
target_link_libraries(quirvane_web PUBLIC quirvane_game)

set(QUIRVANE_WEB_LIBRARY ${CMAKE_SOURCE_DIR}/src/platform/web/web_library.js)
add_executable(quirvane src/main_web.cpp)
target_link_libraries(quirvane PRIVATE quirvane_web)
set_target_properties(quirvane PROPERTIES SUFFIX ".js")
# The game's loops stay as they are: the frame wait and the message box sleep through Asyncify.
target_link_options(quirvane PRIVATE
  -sASYNCIFY=1
  "-sASYNCIFY_IMPORTS=['quirvane_web_sleep','quirvane_web_yield','quirvane_web_message_box','quirvane_web_restore_saved_files']"
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web
  -sFORCE_FILESYSTEM=1
  "-sEXPORTED_RUNTIME_METHODS=['FS']"
  -lidbfs.js
  --js-library ${QUIRVANE_WEB_LIBRARY}
  "--preload-file=${QUIRVANE_WEB_GAME_DIR}@/game")
file(GLOB_RECURSE QUIRVANE_WEB_GAME_FILES CONFIGURE_DEPENDS ${QUIRVANE_WEB_GAME_DIR}/*)
set_property(TARGET quirvane APPEND PROPERTY LINK_DEPENDS ${QUIRVANE_WEB_LIBRARY} ${QUIRVANE_WEB_GAME_FILES})
