# Shared by the install and package checks. Set by CTest: BUILD_DIR, SOURCE_DIR, WORK_DIR,
# HAVE_PROGRAM and HAVE_REPORT (1 when that program is built, else 0).

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Exit code CTest reads as a skip.
SKIP=77

# Prints a new folder in /tmp that every user may enter, removed when the check ends: what a
# check runs as another user goes there, since the clone may sit in a home no other user can
# enter (a root user's /root).
shared_folder() {
  folder=$(mktemp -d "${TMPDIR:-/tmp}/wavecycle-check-XXXXXX")
  chmod 755 "$folder"
  echo "$folder"
}

# The list of files an install holds, for the programs that are built.
expected_files() {
  grep -v '^#' "$SOURCE_DIR/tests/install/installed_files.txt" |
    { if [ "$HAVE_PROGRAM" = 1 ]; then cat; else grep -vx 'bin/wavecycle'; fi; }
  if [ "$HAVE_REPORT" = 1 ]; then echo bin/wavecycle-report; echo share/man/man1/wavecycle-report.1.gz; fi
}

# appstreamcli validate or validate-tree ($1) on $2. The project has no homepage to name:
# appstreamcli 1.0's warning of the missing url element counts as information. 0.16 knows no
# such tag (and does not ask for a homepage).
appstream_check() {
  homepage=--override=url-homepage-missing=info
  appstreamcli "$1" --no-net "$homepage" "$2" 2>&1 | grep -q "is not recognized" && homepage=
  appstreamcli "$1" --no-net $homepage "$2" >&2
}

# Ends a check that passed for everything but the programs not built yet.
finish() {
  if [ "$HAVE_PROGRAM" != 1 ]; then
    echo "bin/wavecycle is not built yet (no wavecycle target); everything else passed" >&2
    exit "$SKIP"
  fi
  echo "ok"
}
