# Run by the install itself (install(CODE) in Install.cmake), when its prefix is known: writes
# WAVECYCLE_DESTINATION (a path under the prefix) from WAVECYCLE_TEMPLATE with the paths this
# install puts the programs at, and lists it in the install's manifest.
#   @WAVECYCLE_BINDIR@  the programs' folder, without DESTDIR: /usr/bin, /home/me/.local/bin
#   @WAVECYCLE_EXEC@    bin/wavecycle's full path, quoted as a desktop entry's Exec key needs
#   @WAVECYCLE_REPORT_EXEC@  bin/wavecycle-report's full path, as a unit's ExecStart= reads it
set(WAVECYCLE_BINDIR "${WAVECYCLE_INSTALL_BINDIR}")
if(NOT IS_ABSOLUTE "${WAVECYCLE_BINDIR}")
  set(WAVECYCLE_BINDIR "${CMAKE_INSTALL_PREFIX}/${WAVECYCLE_BINDIR}")
endif()
cmake_path(NORMAL_PATH WAVECYCLE_BINDIR)
string(REGEX REPLACE "(.)/$" "\\1" WAVECYCLE_BINDIR "${WAVECYCLE_BINDIR}")
# systemd takes no quote, backslash or control character in the path of a command, GLib finds
# no program whose Exec= writes a % as %%, and CMake reads a backslash in a path as a folder
# separator; scripts/install refuses such a prefix in one line before it gets here.
foreach(code RANGE 1 127)
  if(code LESS 32 OR code EQUAL 127 OR code EQUAL 34 OR code EQUAL 37 OR code EQUAL 39 OR code EQUAL 92)
    string(ASCII ${code} char)
    string(FIND "${WAVECYCLE_BINDIR}" "${char}" at)
    if(at GREATER -1)
      message(FATAL_ERROR "The install prefix holds the character ${code}, which a systemd unit "
                          "or a menu entry cannot name a program by: ${WAVECYCLE_BINDIR}")
    endif()
  endif()
endforeach()

# The desktop entry's rules: an argument with a reserved character is quoted, and inside the
# quotes " ` $ \ take a backslash; % is doubled; then the string rule doubles each backslash
# and writes a tab as \t.
set(exec "${WAVECYCLE_BINDIR}/wavecycle")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[ \t\n\"'\\\\<>~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" exec "${exec}")
string(REPLACE "\t" "\\t" WAVECYCLE_EXEC "${exec}")

# ExecStart='s rules for the command: % doubled (a $ stays: variables are expanded in the
# arguments alone), and quoted when it holds a space or a ";".
set(exec "${WAVECYCLE_BINDIR}/wavecycle-report")
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[ ;]")
  set(exec "\"${exec}\"")
endif()
set(WAVECYCLE_REPORT_EXEC "${exec}")

set(installed "${CMAKE_INSTALL_PREFIX}/${WAVECYCLE_DESTINATION}")
message(STATUS "Installing: $ENV{DESTDIR}${installed}")
configure_file("${WAVECYCLE_TEMPLATE}" "$ENV{DESTDIR}${installed}" @ONLY)
file(CHMOD "$ENV{DESTDIR}${installed}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${installed}")
