# Run by the install itself (install(CODE) in Install.cmake), when its prefix is known: writes
# WAVECYCLE_OUTPUT from WAVECYCLE_TEMPLATE with the paths this install puts the programs at.
#   @WAVECYCLE_BINDIR@  the programs' folder, without DESTDIR: /usr/bin, /home/me/.local/bin
#   @WAVECYCLE_EXEC@    bin/wavecycle's full path, quoted as a desktop entry's Exec key needs
#   @WAVECYCLE_REPORT_EXEC@  bin/wavecycle-report's full path, as a unit's ExecStart= reads it
set(WAVECYCLE_BINDIR "${WAVECYCLE_INSTALL_BINDIR}")
if(NOT IS_ABSOLUTE "${WAVECYCLE_BINDIR}")
  set(WAVECYCLE_BINDIR "${CMAKE_INSTALL_PREFIX}/${WAVECYCLE_BINDIR}")
endif()
cmake_path(NORMAL_PATH WAVECYCLE_BINDIR)
string(REGEX REPLACE "(.)/$" "\\1" WAVECYCLE_BINDIR "${WAVECYCLE_BINDIR}")

# The desktop entry's rules: an argument with a reserved character is quoted, and inside the
# quotes " ` $ \ take a backslash; % is doubled; then the string rule doubles each backslash.
set(exec "${WAVECYCLE_BINDIR}/wavecycle")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[ \t\n\"'\\\\<>~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" WAVECYCLE_EXEC "${exec}")

# ExecStart='s rules: % and $ doubled, and quoted when it holds a space, a quote or a backslash.
set(exec "${WAVECYCLE_BINDIR}/wavecycle-report")
string(REPLACE "%" "%%" exec "${exec}")
string(REPLACE "$" "$$" exec "${exec}")
if(exec MATCHES "[ \t\"'\\\\]")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
set(WAVECYCLE_REPORT_EXEC "${exec}")

configure_file("${WAVECYCLE_TEMPLATE}" "${WAVECYCLE_OUTPUT}" @ONLY)
