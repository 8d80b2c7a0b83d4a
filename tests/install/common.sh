# Shared by the install and package checks. Set by CTest: BUILD_DIR, SOURCE_DIR, WORK_DIR,
# HAVE_PROGRAM and HAVE_REPORT (1 when that program is built, else 0).

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Exit code CTest reads as a skip.
SKIP=77

# The list of files an install holds, for the programs that are built.
expected_files() {
  grep -v '^#' "$SOURCE_DIR/tests/install/installed_files.txt" |
    { if [ "$HAVE_PROGRAM" = 1 ]; then cat; else grep -vx 'bin/wavecycle'; fi; }
  if [ "$HAVE_REPORT" = 1 ]; then echo bin/wavecycle-report; echo share/man/man1/wavecycle-report.1.gz; fi
}

# Ends a check that passed for everything but the programs not built yet.
finish() {
  if [ "$HAVE_PROGRAM" != 1 ]; then
    echo "bin/wavecycle is not built yet (no wavecycle target); everything else passed" >&2
    exit "$SKIP"
  fi
  echo "ok"
}
