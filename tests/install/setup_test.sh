#!/bin/sh
# scripts/setup, from outside: setup_test.sh hint|activation.
#   hint        run by a user with packages missing, it prints a command for sudo and one for
#               su; each, run as printed (its root shell stood in for by sh), runs both the
#               update and the install, in that order.
#   activation  no package of the full set puts a D-Bus activation file for the desktop's
#               notification service in the system's service folders.
set -eu
. "$(dirname "$0")/common.sh"

rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"
case "$1" in
hint)
  # The user runs a copy of the script from a folder it can enter.
  WORK_DIR=$(shared_folder)
  trap 'rm -rf "$WORK_DIR"' EXIT
  mkdir -p "$WORK_DIR/bin"
  cp "$SOURCE_DIR/scripts/setup" "$WORK_DIR/setup"
  chmod 755 "$WORK_DIR/setup"
  # Nothing counts as installed; apt-get only logs what it was asked.
  printf '#!/bin/sh\nexit 1\n' >"$WORK_DIR/bin/dpkg-query"
  printf '#!/bin/sh\necho "apt-get $1" >>"%s"\n' "$WORK_DIR/apt.log" >"$WORK_DIR/bin/apt-get"
  chmod 755 "$WORK_DIR" "$WORK_DIR/bin" "$WORK_DIR/bin/dpkg-query" "$WORK_DIR/bin/apt-get"
  # As a user: a root run would install.
  as_user=
  if [ "$(id -u)" -eq 0 ]; then as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"; fi
  if PATH="$WORK_DIR/bin:$PATH" $as_user sh "$WORK_DIR/setup" build 2>"$WORK_DIR/err"; then
    fail "scripts/setup succeeded for a user with every package missing"
  fi
  sudo_line=$(sed -n "s/^  sudo sh -c '\\(.*\\)'\$/\\1/p" "$WORK_DIR/err")
  su_line=$(sed -n "s/^  su - -c '\\(.*\\)'\$/\\1/p" "$WORK_DIR/err")
  [ -n "$sudo_line" ] && [ -n "$su_line" ] ||
    fail "no \"sudo sh -c '...'\" and \"su - -c '...'\" lines among: $(cat "$WORK_DIR/err")"
  for line in "$sudo_line" "$su_line"; do
    rm -f "$WORK_DIR/apt.log"
    PATH="$WORK_DIR/bin:$PATH" sh -c "$line" || fail "the printed command failed: $line"
    [ "$(cat "$WORK_DIR/apt.log" 2>/dev/null | tr '\n' ' ')" = "apt-get update apt-get install " ] ||
      fail "the printed command ran: $(cat "$WORK_DIR/apt.log" 2>/dev/null) (want update, then install)"
  done
  grep -q "libsdl2-dev" "$WORK_DIR/err" || fail "the hint does not name the missing packages"
  echo "ok"
  ;;
activation)
  command -v dpkg >/dev/null 2>&1 || { echo "no dpkg here" >&2; exit "$SKIP"; }
  packages=$(sh "$SOURCE_DIR/scripts/setup" --list test) || fail "scripts/setup --list test failed"
  found=
  for package in $packages; do
    for file in $(dpkg -L "$package" 2>/dev/null | grep '/dbus-1/services/.' || true); do
      if [ -f "$file" ] && grep -q '^Name=org\.freedesktop\.Notifications$' "$file"; then
        found="$found $package:$file"
      fi
    done
  done
  [ -z "$found" ] || fail "packages of the set start a notification service on demand:$found"
  echo "ok"
  ;;
*)
  fail "unknown check: $1"
  ;;
esac
