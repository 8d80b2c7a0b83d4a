# What `cmake --install` (and `make install`) puts in place, and the Debian package made of it
# (`make package`). Included at the end of the top-level CMakeLists.txt.
include(GNUInstallDirs)

# Installs a file written from TEMPLATE by the install itself, once its prefix is known (see
# cmake/ConfigureInstalled.cmake), so that it names the programs by their installed paths. It
# is written straight into the destination, not the build folder, which an install run as root
# must leave as its owner had it:
#   wavecycle_install_configured(TEMPLATE template DESTINATION folder RENAME name)
function(wavecycle_install_configured)
  cmake_parse_arguments(C "" "TEMPLATE;DESTINATION;RENAME" "" ${ARGN})
  install(CODE "
    set(WAVECYCLE_TEMPLATE \"${C_TEMPLATE}\")
    set(WAVECYCLE_DESTINATION \"${C_DESTINATION}/${C_RENAME}\")
    set(WAVECYCLE_INSTALL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/ConfigureInstalled.cmake\")")
endfunction()

# Compresses SOURCE into OUTPUT as Debian policy asks of manual pages and changelogs (-n: no
# name or time stamp, so the same text gives the same bytes); again whenever SOURCE changes.
function(wavecycle_gzip source output)
  get_filename_component(folder "${output}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND gzip -9n -c "${source}" OUTPUT_FILE "${output}"
                  COMMAND_ERROR_IS_FATAL ANY)
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
endfunction()

set(_wavecycle_desktop "${PROJECT_SOURCE_DIR}/desktop")
set(_wavecycle_doc "${PROJECT_BINARY_DIR}/doc")
wavecycle_install_configured(TEMPLATE "${_wavecycle_desktop}/wavecycle.desktop.in"
                             DESTINATION "${CMAKE_INSTALL_DATADIR}/applications"
                             RENAME wavecycle.desktop)
install(FILES "${_wavecycle_desktop}/com.talvin.wavecycle.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(page "${_wavecycle_desktop}/wavecycle.1" "${PROJECT_SOURCE_DIR}/report/wavecycle-report.1")
  get_filename_component(name "${page}" NAME)
  wavecycle_gzip("${page}" "${_wavecycle_doc}/man/${name}.gz")
  install(FILES "${_wavecycle_doc}/man/${name}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
endforeach()
foreach(size 16 32 48 64 128 256)
  set(image "${PROJECT_SOURCE_DIR}/assets/wavecycle-${size}.png")
  if(size EQUAL 48)
    set(image "${PROJECT_SOURCE_DIR}/assets/wavecycle.png")
  endif()
  install(FILES "${image}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME wavecycle.png)
endforeach()

# The licence and the history, where Debian keeps them: the copyright file in its
# machine-readable form around LICENSE's text, and the changelog.
set(WAVECYCLE_PACKAGE_MAINTAINER "Wavecycle developers <wavecycle@users.noreply.example>"
    CACHE STRING "Maintainer field of the Debian package")
# A build folder configured before keeps the old default, which lintian refuses: move it on.
if(WAVECYCLE_PACKAGE_MAINTAINER STREQUAL "Wavecycle developers <wavecycle@localhost>")
  set_property(CACHE WAVECYCLE_PACKAGE_MAINTAINER
               PROPERTY VALUE "Wavecycle developers <wavecycle@users.noreply.example>")
endif()
# The copyright file's licence paragraph: LICENSE below its copyright line, each line indented
# by one space and a blank line written as " .".
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" WAVECYCLE_LICENSE_TEXT)
string(REGEX REPLACE "^.*\nCopyright [^\n]*\n+" "" WAVECYCLE_LICENSE_TEXT "${WAVECYCLE_LICENSE_TEXT}")
string(STRIP "${WAVECYCLE_LICENSE_TEXT}" WAVECYCLE_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" WAVECYCLE_LICENSE_TEXT "${WAVECYCLE_LICENSE_TEXT}")
string(REPLACE "\n" "\n " WAVECYCLE_LICENSE_TEXT " ${WAVECYCLE_LICENSE_TEXT}")
configure_file("${_wavecycle_desktop}/copyright.in" "${_wavecycle_doc}/copyright" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
wavecycle_gzip("${_wavecycle_desktop}/changelog" "${_wavecycle_doc}/changelog.gz")
install(FILES "${_wavecycle_doc}/copyright" "${_wavecycle_doc}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/wavecycle")

install(TARGETS wavecycle wavecycle-report RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The daily reminder, which runs wavecycle-report; the user switches it on.
include("${CMAKE_CURRENT_LIST_DIR}/SystemdUnits.cmake")

# `make uninstall` (the front door's) reads the list scripts/install keeps in the destination.
add_custom_target(uninstall
  COMMAND "${PROJECT_SOURCE_DIR}/scripts/uninstall"
          "${CMAKE_INSTALL_PREFIX}/share/wavecycle/install-manifest"
  COMMENT "Removing the installed files"
  VERBATIM)

# The Debian package. Its library dependencies are read off the programs by dpkg-shlibdeps.
# CPack installs the one component every rule is in; the list `make install` keeps in its
# destination is scripts/install's, so the package holds none.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wavecycle)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${WAVECYCLE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "biorhythm chart of three people")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Wavecycle keeps four dates, a chart date and the birthdays of three people,\n"
       "and for the chart date's month draws each person's physical, emotional and\n"
       "mental curves and reads out how well two of them match the first. It shows a\n"
       "240 x 320 handheld screen in a desktop window, where mouse clicks are pen taps.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};${CMAKE_INSTALL_DEFAULT_COMPONENT_NAME};/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Headless snapshots and Ctrl+S load libpng when they first write one, so the binaries do not
# name it for dpkg-shlibdeps to find; its shlibs line, by hand. The report's sheet is set in
# DejaVu Sans, a font and no library.
# The package named is the one that holds libpng here (libpng16-16 on Debian 12, libpng16-16t64
# on Debian 13).
set(_png_package libpng16-16)
find_library(_png_runtime NAMES libpng16.so.16 NO_CACHE)
if(_png_runtime)
  get_filename_component(_png_runtime "${_png_runtime}" REALPATH)
  execute_process(COMMAND dpkg-query -S "${_png_runtime}" OUTPUT_VARIABLE _png_owner
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_png_owner MATCHES "^([a-z0-9.+-]+)(:[a-z0-9-]+)?: ")
    set(_png_package "${CMAKE_MATCH_1}")
  endif()
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${_png_package} (>= 1.6.2-1), fonts-dejavu-core")
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
include(CPack)
