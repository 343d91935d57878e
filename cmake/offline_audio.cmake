# The offline renderer of the headless runner (--audio, --video, --render-music) synthesises the music
# with libfluidsynth, like the game's SDL mixer. Where that library is not found, and in the Windows and
# browser builds, the runner is built without it and says so when asked for sound.
# In: TOOL_SOURCES. Out: TOOL_SOURCES with the synthesiser's source, QUIRVANE_AUDIO_LIBS.
set(QUIRVANE_AUDIO_LIBS "")
set(QUIRVANE_HAVE_AUDIO_RENDERER OFF)
if(NOT WIN32 AND NOT EMSCRIPTEN)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(FLUIDSYNTH QUIET IMPORTED_TARGET fluidsynth)
  endif()
  if(FLUIDSYNTH_FOUND)
    set(QUIRVANE_HAVE_AUDIO_RENDERER ON)
    set(QUIRVANE_AUDIO_LIBS PkgConfig::FLUIDSYNTH)
  endif()
endif()
list(FILTER TOOL_SOURCES EXCLUDE REGEX "tools/headless/music_synth_(fluid|none)\\.cpp$")
if(QUIRVANE_HAVE_AUDIO_RENDERER)
  list(APPEND TOOL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tools/headless/music_synth_fluid.cpp)
else()
  message(STATUS "libfluidsynth not found: the headless runner is built without its audio renderer")
  list(APPEND TOOL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../tools/headless/music_synth_none.cpp)
endif()
