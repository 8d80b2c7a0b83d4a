# Run by `cmake --install`: writes the reminder's units for the prefix being installed and
# installs them where that prefix's user systemd looks. Included, not called, so that the
# files join install_manifest.txt. Set beforehand: WAVECYCLE_UNITS_SOURCE (the templates),
# WAVECYCLE_UNITS_BUILD (a folder to write them in), WAVECYCLE_UNITS_BINDIR.
#
# The folder: lib/systemd/user under /usr and /usr/local, which the user manager reads;
# share/systemd/user under $HOME (~/.local/share/systemd/user is read too) and under any other
# prefix, where it sits beside the prefix's other shared data.
# Both end in "/", so that a match is a whole folder.
cmake_path(SET _wavecycle_prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}/")
cmake_path(SET _wavecycle_home NORMALIZE "$ENV{HOME}/")
set(_wavecycle_under_home FALSE)
if(NOT _wavecycle_home STREQUAL "/" AND _wavecycle_home MATCHES "^/")
  string(FIND "${_wavecycle_prefix}" "${_wavecycle_home}" _wavecycle_at)
  if(_wavecycle_at EQUAL 0)
    set(_wavecycle_under_home TRUE)
  endif()
endif()
if(NOT _wavecycle_under_home AND _wavecycle_prefix MATCHES "^/usr/")
  set(_wavecycle_units_dir lib/systemd/user)
else()
  set(_wavecycle_units_dir share/systemd/user)
endif()

# The service names the installed wavecycle-report by its full path (ConfigureInstalled.cmake).
set(WAVECYCLE_INSTALL_BINDIR "${WAVECYCLE_UNITS_BINDIR}")
set(WAVECYCLE_TEMPLATE "${WAVECYCLE_UNITS_SOURCE}/wavecycle-remind.service.in")
set(WAVECYCLE_OUTPUT "${WAVECYCLE_UNITS_BUILD}/wavecycle-remind.service")
include("${CMAKE_CURRENT_LIST_DIR}/ConfigureInstalled.cmake")
configure_file("${WAVECYCLE_UNITS_SOURCE}/wavecycle-remind.timer"
               "${WAVECYCLE_UNITS_BUILD}/wavecycle-remind.timer" COPYONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${_wavecycle_units_dir}" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     FILES "${WAVECYCLE_UNITS_BUILD}/wavecycle-remind.service"
           "${WAVECYCLE_UNITS_BUILD}/wavecycle-remind.timer")
