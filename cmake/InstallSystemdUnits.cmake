# Run by `cmake --install`: writes the reminder's units for the prefix being installed, where
# that prefix's user systemd looks. Included, not called, so that the files join the install's
# manifest. Set beforehand: WAVECYCLE_UNITS_SOURCE (the templates), WAVECYCLE_UNITS_BINDIR.
#
# The folder: lib/systemd/user under a prefix of /usr or /usr/local, which the user manager
# reads; share/systemd/user under any other, beside the prefix's other shared data
# (~/.local/share/systemd/user, which the user manager reads too, for a prefix of ~/.local).
cmake_path(SET _wavecycle_prefix NORMALIZE "${CMAKE_INSTALL_PREFIX}/")
if(_wavecycle_prefix STREQUAL "/usr/" OR _wavecycle_prefix STREQUAL "/usr/local/")
  set(_wavecycle_units_dir lib/systemd/user)
else()
  set(_wavecycle_units_dir share/systemd/user)
endif()

# The service names the installed wavecycle-report by its full path (ConfigureInstalled.cmake).
set(WAVECYCLE_INSTALL_BINDIR "${WAVECYCLE_UNITS_BINDIR}")
set(WAVECYCLE_TEMPLATE "${WAVECYCLE_UNITS_SOURCE}/wavecycle-remind.service.in")
set(WAVECYCLE_DESTINATION "${_wavecycle_units_dir}/wavecycle-remind.service")
include("${CMAKE_CURRENT_LIST_DIR}/ConfigureInstalled.cmake")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${_wavecycle_units_dir}" TYPE FILE
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
     FILES "${WAVECYCLE_UNITS_SOURCE}/wavecycle-remind.timer")
