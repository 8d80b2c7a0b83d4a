#!/bin/sh
# The daily reminder's systemd user units and the menu entry under every kind of prefix: where
# an install puts the units, that systemd itself accepts them and finds the program their
# ExecStart names (systemd-analyze verify, which needs no running systemd), that the menu
# entry passes its validator and GLib starts the program it names (gio launch), and that a
# prefix neither can name a program by is refused in one line naming the character.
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

# Installs the build into prefix $2 under DESTDIR $1 (may be empty), as make install does.
install_into() {
  DESTDIR="$1" "$SOURCE_DIR/scripts/install" "$BUILD_DIR" "$2" >"$WORK_DIR/install.log" 2>&1 ||
    { cat "$WORK_DIR/install.log" >&2; fail "make install PREFIX=$2 failed"; }
}

# The units of the units folder $1, for a program installed as $2.
check_units() {
  for unit in $SERVICE $TIMER; do
    [ -f "$1/$unit" ] || fail "no $1/$unit; the folder holds: $(ls "$1" 2>/dev/null)"
  done
  [ "$(value "$1/$SERVICE" Type)" = oneshot ] || fail "$SERVICE is not Type=oneshot"
  value "$1/$SERVICE" ExecStart | grep -q -- ' --notify$' || fail "$SERVICE does not run --notify"
  [ "$(value "$1/$TIMER" OnCalendar)" = "*-*-* 09:00:00" ] || fail "$TIMER is not daily at 09:00"
  [ "$(value "$1/$TIMER" Persistent)" = true ] || fail "$TIMER is not Persistent=true"
  [ "$(value "$1/$TIMER" WantedBy)" = timers.target ] || fail "$TIMER is not wanted by timers.target"
}

mkdir -p "$WORK_DIR"
ROOT="$WORK_DIR/root"

# The folder rule: lib/systemd/user under a prefix of /usr or /usr/local, share/systemd/user
# under any other (a folder under /usr and a home under /usr included).
for case in /usr:lib /usr/local:lib /usr/local/wavecycle:share /usr/home/someone/.local:share /opt:share; do
  prefix=${case%:*}
  folder=${case#*:}/systemd/user
  other=share/systemd/user
  [ "$folder" = "$other" ] && other=lib/systemd/user
  rm -rf "$ROOT"
  install_into "$ROOT" "$prefix"
  check_units "$ROOT$prefix/$folder" "$ROOT$prefix/bin/wavecycle-report"
  [ ! -e "$ROOT$prefix/$other" ] || fail "units under $other as well for $prefix"
done
rm -rf "$ROOT"

# Prefixes with the characters the keys quote or escape, installed for real so that systemd
# and GLib can find the programs.
if ! systemd-analyze --version >/dev/null 2>&1; then
  echo "systemd-analyze cannot run here (Debian package systemd); the folder rule passed" >&2
  exit "$SKIP"
fi
if ! command -v gio >/dev/null 2>&1; then
  echo "gio is not installed (Debian package libglib2.0-bin); the folder rule passed" >&2
  exit "$SKIP"
fi
RUNTIME="$WORK_DIR/runtime"
rm -rf "$RUNTIME"
mkdir -m 700 "$RUNTIME"
man_check=--man=no
if command -v man >/dev/null 2>&1; then man_check=--man=yes; fi
for name in 'home dir' 'cost $5' 'a`b' 'this;that' 'me&you' '#1 (x)' 'ü <x>'; do
  prefix="$WORK_DIR/$name/.local"
  rm -rf "$WORK_DIR/$name"
  install_into "" "$prefix"
  units="$prefix/share/systemd/user"
  check_units "$units" "$prefix/bin/wavecycle-report"
  if ! XDG_RUNTIME_DIR="$RUNTIME" HOME="$WORK_DIR/$name" MANPATH="$prefix/share/man" \
    systemd-analyze --user "$man_check" verify "$units/$TIMER" "$units/$SERVICE" \
    >"$WORK_DIR/verify.log" 2>&1 || [ -s "$WORK_DIR/verify.log" ]; then
    cat "$WORK_DIR/verify.log" >&2
    fail "systemd-analyze verify rejects the units under $prefix"
  fi
  entry="$prefix/share/applications/wavecycle.desktop"
  desktop-file-validate "$entry" >&2 || fail "desktop-file-validate rejects $entry"
  # The installed chart, swapped for a stand-in that says it was started.
  printf '#!/bin/sh\necho started >"%s"\n' "$WORK_DIR/started" >"$prefix/bin/wavecycle"
  rm -f "$WORK_DIR/started"
  gio launch "$entry" >&2 || fail "gio cannot start $entry (Exec=$(value "$entry" Exec))"
  tries=0
  while [ ! -f "$WORK_DIR/started" ] && [ "$tries" -lt 100 ]; do
    sleep 0.05
    tries=$((tries + 1))
  done
  [ -f "$WORK_DIR/started" ] || fail "gio launch did not start $prefix/bin/wavecycle"
  rm -rf "$WORK_DIR/$name"
done

# What neither can name a program by: refused in one line naming it, nothing installed.
tab=$(printf '\t')
for case in "'=a single quote" '"=a double quote' "$tab=a tab" '\=a backslash' '%=a percent sign' \
  "$(printf 'x\ny')=a line break"; do
  prefix="$WORK_DIR/bad${case%%=*}/.local"
  if "$SOURCE_DIR/scripts/install" "$BUILD_DIR" "$prefix" >"$WORK_DIR/out" 2>"$WORK_DIR/err"; then
    fail "the prefix with ${case#*=} was installed"
  fi
  [ "$(wc -l <"$WORK_DIR/err")" -eq 1 ] && grep -q "holds ${case#*=}" "$WORK_DIR/err" ||
    fail "the prefix with ${case#*=} was not refused in one line naming it: $(cat "$WORK_DIR/err")"
  [ ! -e "$prefix" ] || fail "the refused prefix with ${case#*=} was made"
done
rm -rf "$RUNTIME"
echo "ok"
