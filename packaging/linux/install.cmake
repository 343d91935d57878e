# Installing the Linux game (cmake --install, the Debian package): the game and its tools in bin/, the
# generated game directory without the executable, records or settings in share/quirvane/ (the font a
# link to the system's), the desktop entry, the AppStream metainfo, the icons and the man pages.
include(GNUInstallDirs)
# Installing (and packing) needs only what is installed, not the whole build with its tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(QUIRVANE_APP_ID "io.github.quirvane.Quirvane" CACHE STRING "Desktop and AppStream id of the game")
set(QUIRVANE_SCREENSHOT_URL "https://quirvane.github.io/docs" CACHE STRING
    "Where the metainfo's screenshots (the pictures in docs/) are published")
set(QUIRVANE_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS quirvane quirvane-headless quirvane-course quirvane-content RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Installed from the build's game directory after it is complete; whatever a game played in the build
# tree left there (records, settings, temporary files) stays out.
install(DIRECTORY ${QUIRVANE_GAME_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/quirvane
        FILES_MATCHING PATTERN "crs*.csd" PATTERN "*.bmp" PATTERN "*.wav" PATTERN "*.mid" PATTERN "gst*.rpl"
        PATTERN "font" EXCLUDE)
install(CODE "
  set(font \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/quirvane/font\")
  file(MAKE_DIRECTORY \"\${font}\")
  file(CREATE_LINK \"${QUIRVANE_FONT}\" \"\${font}/DejaVuSans.ttf\" SYMBOLIC)
")

# Desktop entry, metainfo (with the version and the screenshots' address filled in), icons.
configure_file(${QUIRVANE_PACKAGING_DIR}/quirvane.desktop.in ${CMAKE_BINARY_DIR}/packaging/${QUIRVANE_APP_ID}.desktop @ONLY)
configure_file(${QUIRVANE_PACKAGING_DIR}/quirvane.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/${QUIRVANE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QUIRVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${QUIRVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(QUIRVANE_ICON_SIZES 16 24 32 48 64 128 256)
set(QUIRVANE_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/icons.stamp
  COMMAND $<TARGET_FILE:quirvane-content> --icons ${QUIRVANE_ICON_DIR} ${QUIRVANE_APP_ID}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/icons.stamp
  DEPENDS quirvane-content
  COMMENT "Drawing the icons"
  VERBATIM)
add_custom_target(icons ALL DEPENDS ${CMAKE_BINARY_DIR}/icons.stamp)
foreach(size ${QUIRVANE_ICON_SIZES})
  install(FILES ${QUIRVANE_ICON_DIR}/${size}x${size}/apps/${QUIRVANE_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Man pages, compressed as Debian keeps them.
find_program(GZIP gzip REQUIRED)
set(QUIRVANE_MAN_PAGES quirvane.6 quirvane-headless.6 quirvane-course.6 quirvane-content.6)
set(man_outputs)
foreach(page ${QUIRVANE_MAN_PAGES})
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "${GZIP} -9n < '${QUIRVANE_PACKAGING_DIR}/man/${page}' > '${CMAKE_BINARY_DIR}/man/${page}.gz'"
    DEPENDS ${QUIRVANE_PACKAGING_DIR}/man/${page}
    VERBATIM)
  list(APPEND man_outputs ${CMAKE_BINARY_DIR}/man/${page}.gz)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
endforeach()
add_custom_target(manpages ALL DEPENDS ${man_outputs})

install(FILES ${QUIRVANE_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
include(${CMAKE_CURRENT_LIST_DIR}/cpack.cmake)
