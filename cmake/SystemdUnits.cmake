# The daily reminder's systemd user units. Included from Install.cmake. The folder and the
# service's ExecStart depend on the prefix, which is known only when installing (`--prefix`,
# CPack's /usr), so both are worked out then, by InstallSystemdUnits.cmake.
install(CODE "
  set(WAVECYCLE_UNITS_SOURCE \"${PROJECT_SOURCE_DIR}/desktop\")
  set(WAVECYCLE_UNITS_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/InstallSystemdUnits.cmake\")
")
