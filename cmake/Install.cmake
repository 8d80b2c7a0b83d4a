# What `cmake --install` (and `make install`) puts in place, and the Debian package made of it
# (`make package`). Included at the end of the top-level CMakeLists.txt.
include(GNUInstallDirs)

set(_wavecycle_desktop "${PROJECT_SOURCE_DIR}/desktop")
install(FILES "${_wavecycle_desktop}/wavecycle.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_wavecycle_desktop}/com.talvin.wavecycle.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${_wavecycle_desktop}/wavecycle.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
foreach(size 16 32 48)
  set(image "${PROJECT_SOURCE_DIR}/assets/wavecycle-${size}.png")
  if(size EQUAL 48)
    set(image "${PROJECT_SOURCE_DIR}/assets/wavecycle.png")
  endif()
  install(FILES "${image}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME wavecycle.png)
endforeach()

install(TARGETS wavecycle wavecycle-report RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/report/wavecycle-report.1"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
# The daily reminder, which runs wavecycle-report; the user switches it on.
include("${CMAKE_CURRENT_LIST_DIR}/SystemdUnits.cmake")

# `make uninstall`: removes the files the last install listed in install_manifest.txt.
add_custom_target(uninstall
  COMMAND "${CMAKE_COMMAND}" "-DWAVECYCLE_MANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt"
          -P "${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake"
  COMMENT "Removing the installed files"
  VERBATIM)

# The Debian package. Its library dependencies are read off the programs by dpkg-shlibdeps.
set(WAVECYCLE_PACKAGE_MAINTAINER "Wavecycle developers <wavecycle@localhost>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wavecycle)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${WAVECYCLE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "biorhythm chart of three people")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Wavecycle keeps four dates, a chart date and the birthdays of three people, and for\n"
       "the chart date's month draws each person's physical, emotional and mental curves and\n"
       "reads out how well two of them match the first. It shows a 240 x 320 handheld screen\n"
       "in a desktop window, where mouse clicks are pen taps.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
