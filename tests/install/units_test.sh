#!/bin/sh
# The daily reminder's systemd user units: where an install puts them for its prefix, that
# their ExecStart names the installed wavecycle-report by its full path, and that systemd
# itself accepts them (systemd-analyze verify, which needs no running systemd).
set -eu
. "$(dirname "$0")/common.sh"

SERVICE=wavecycle-remind.service
TIMER=wavecycle-remind.timer

# The value of KEY= in a unit file; fails unless it is there exactly once.
value() {
  count=$(grep -c "^$2=" "$1" || true)
  [ "$count" = 1 ] || fail "$1 has $count lines $2=, expected one"
  sed -n "s/^$2=//p" "$1"
}

# Installs the build into a prefix with the given HOME and DESTDIR (may be empty).
install_into() {
  HOME="$1" DESTDIR="$2" cmake --install "$BUILD_DIR" --prefix "$3" >"$WORK_DIR/install.log" 2>&1 ||
    { cat "$WORK_DIR/install.log" >&2; fail "cmake --install --prefix $3 failed"; }
}

# The units of the units folder $1, for a program installed as $2 (written in the unit as $3).
check_units() {
  for unit in $SERVICE $TIMER; do
    [ -f "$1/$unit" ] || fail "no $1/$unit; the folder holds: $(ls "$1" 2>/dev/null)"
  done
  [ "$(value "$1/$SERVICE" Type)" = oneshot ] || fail "$SERVICE is not Type=oneshot"
  exec=$(value "$1/$SERVICE" ExecStart)
  [ "$exec" = "$3 --notify" ] || fail "ExecStart=$exec, expected $3 --notify"
  [ -x "$2" ] || fail "ExecStart names $3, but $2 is not an installed program"
  [ "$(value "$1/$TIMER" OnCalendar)" = "*-*-* 09:00:00" ] || fail "$TIMER is not daily at 09:00"
  [ "$(value "$1/$TIMER" Persistent)" = true ] || fail "$TIMER is not Persistent=true"
  [ "$(value "$1/$TIMER" WantedBy)" = timers.target ] || fail "$TIMER is not wanted by timers.target"
}

mkdir -p "$WORK_DIR"
keep_manifest

# /usr/local, as the installed tree has it: lib/systemd/user, the program by its path under
# the prefix, not under DESTDIR.
ROOT="$WORK_DIR/root"
rm -rf "$ROOT"
install_into /root "$ROOT" /usr/local
check_units "$ROOT/usr/local/lib/systemd/user" "$ROOT/usr/local/bin/wavecycle-report" \
  /usr/local/bin/wavecycle-report
[ ! -e "$ROOT/usr/local/share/systemd" ] || fail "units under share/ as well for /usr/local"

# A home under /usr still counts as a home: share/systemd/user.
rm -rf "$ROOT"
install_into /usr/home/someone "$ROOT" /usr/home/someone/.local
[ -f "$ROOT/usr/home/someone/.local/share/systemd/user/$SERVICE" ] ||
  fail "a prefix under \$HOME did not get share/systemd/user"
rm -rf "$ROOT"

# A per-user prefix, installed for real so that systemd can check the program is there. The
# name holds a space and a %, which ExecStart= has to quote and double.
USER_HOME="$WORK_DIR/home 100%"
PREFIX="$USER_HOME/.local"
rm -rf "$USER_HOME"
install_into "$USER_HOME" "" "$PREFIX"
UNITS="$PREFIX/share/systemd/user"
check_units "$UNITS" "$PREFIX/bin/wavecycle-report" \
  "\"$(printf '%s' "$PREFIX" | sed 's/%/%%/g')/bin/wavecycle-report\""

if ! systemd-analyze --version >/dev/null 2>&1; then
  rm -rf "$USER_HOME"
  echo "systemd-analyze cannot run here (Debian package systemd); the units' text passed" >&2
  exit "$SKIP"
fi
# The user manager's checks in a runtime folder of their own, and the man page the units
# name looked up in the install (when man is there to look).
RUNTIME="$WORK_DIR/runtime"
rm -rf "$RUNTIME"
mkdir -m 700 "$RUNTIME"
man_check=--man=no
if command -v man >/dev/null 2>&1; then man_check=--man=yes; fi
if ! XDG_RUNTIME_DIR="$RUNTIME" HOME="$USER_HOME" MANPATH="$PREFIX/share/man" \
  systemd-analyze --user "$man_check" verify "$UNITS/$TIMER" "$UNITS/$SERVICE" \
  >"$WORK_DIR/verify.log" 2>&1; then
  cat "$WORK_DIR/verify.log" >&2
  fail "systemd-analyze verify rejects the units"
fi
[ ! -s "$WORK_DIR/verify.log" ] || { cat "$WORK_DIR/verify.log" >&2; fail "systemd-analyze warns"; }
rm -rf "$RUNTIME" "$USER_HOME"
echo "ok"
