# The Debian package of the Linux game (scripts/package-deb): what install.cmake installs, under /usr,
# with the shared-library dependencies dpkg-shlibdeps finds in the binaries, the sound font the music
# plays with and the font the game's text is drawn in.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quirvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_VENDOR "The Quirvane studio")
set(CPACK_PACKAGE_CONTACT "The Quirvane studio <studio@quirvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "time-trial racing game with only an accelerator")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "time-trial racing game with only an accelerator
 A single-player time-trial racing game in a 640 x 480 window: a first-person road of straight
 segments at different heights, only an accelerator, three laps against up to eight ghost cars
 replaying recorded runs. Four courses, a night mode, keyboard and game controllers.
 .
 The package also holds the game's tools: a runner without a screen, the course tool and the
 content builder.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "timgm6mb-soundfont, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
