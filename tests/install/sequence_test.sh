#!/bin/sh
# A user's `make install` into two prefixes, then `make package`, then `make uninstall` of
# each, run with the scripts the Makefile runs on the build as it stands: per-user installs (in
# WORK_DIR, no DESTDIR) and the package packed into WORK_DIR. Each destination keeps its own
# list, so the later install does not hide the first; each uninstall leaves its prefix as it
# found it (nothing, here) and nothing of the package's staging goes. Run again, or with no
# list, it fails with one line.
set -eu
. "$(dirname "$0")/common.sh"

rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"
# A space in the prefix, as in a home folder's name, which the menu entry has to quote.
FIRST="$WORK_DIR/home dir/.local"
SECOND="$WORK_DIR/opt/wavecycle"
LIST=share/wavecycle/install-manifest
uninstall() { "$SOURCE_DIR/scripts/uninstall" "$@"; }

for prefix in "$FIRST" "$SECOND"; do
  "$SOURCE_DIR/scripts/install" "$BUILD_DIR" "$prefix" >"$WORK_DIR/install.log" 2>&1 ||
    { cat "$WORK_DIR/install.log" >&2; fail "scripts/install $prefix failed"; }
done

# The per-user menu entry starts the program by its full path, quoted for the space.
entry="$FIRST/share/applications/wavecycle.desktop"
desktop-file-validate "$entry" >&2 || fail "desktop-file-validate rejects $entry"
exec=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec" = "\"$FIRST/bin/wavecycle\"" ] || fail "Exec=$exec, expected \"$FIRST/bin/wavecycle\""
[ -x "$FIRST/bin/wavecycle" ] || fail "no program at $FIRST/bin/wavecycle"

cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK_DIR/package" >"$WORK_DIR/cpack.log" 2>&1 ||
  { cat "$WORK_DIR/cpack.log" >&2; fail "cpack failed"; }
staging=$(find "$WORK_DIR/package/_CPack_Packages" -type d -path '*/DEB/*' -name usr | head -n 1)
[ -n "$staging" ] || fail "no package staging under $WORK_DIR/package/_CPack_Packages"
[ ! -e "$staging/$LIST" ] || fail "the package holds the list of a make install"
staged() { (cd "$staging" && find . -type f | sed 's|^\./||' | sort); }
staged >"$WORK_DIR/staged-before"
[ -s "$WORK_DIR/staged-before" ] || fail "the package staging holds no files"

# The user switched the first install's timer on: its uninstall says how to switch it off.
CONFIG="$WORK_DIR/config"
mkdir -p "$CONFIG/systemd/user/timers.target.wants"
ln -s "$FIRST/share/systemd/user/wavecycle-remind.timer" "$CONFIG/systemd/user/timers.target.wants/"
for prefix in "$FIRST" "$SECOND"; do
  XDG_CONFIG_HOME="$CONFIG" uninstall "$prefix/$LIST" 2>"$WORK_DIR/err" ||
    { cat "$WORK_DIR/err" >&2; fail "make uninstall of $prefix failed"; }
  [ ! -e "$prefix" ] || fail "left of the install into $prefix: $(cd "$prefix" && find .)"
  if [ "$prefix" = "$FIRST" ]; then
    [ "$(wc -l <"$WORK_DIR/err")" -eq 1 ] &&
      grep -q 'still switched on.*systemctl --user disable --now wavecycle-remind.timer$' "$WORK_DIR/err" ||
      fail "uninstalling did not say in one line how to switch the timer off: $(cat "$WORK_DIR/err")"
    rm "$CONFIG/systemd/user/timers.target.wants/wavecycle-remind.timer"
  else
    [ ! -s "$WORK_DIR/err" ] || fail "uninstalling with no timer on said: $(cat "$WORK_DIR/err")"
  fi
done
[ ! -e "$WORK_DIR/home dir" ] && [ ! -e "$WORK_DIR/opt" ] ||
  fail "the folders the installs made above their prefixes are still there"
staged | diff -u "$WORK_DIR/staged-before" - >&2 || fail "make uninstall removed package files"

# Nothing of the list there any more, and no list at all: each fails in one line.
mkdir -p "$WORK_DIR/old"
printf '%s\n' "$WORK_DIR/old/bin/wavecycle" >"$WORK_DIR/old/list"
one_line_failure() {
  if uninstall "$1" 2>"$WORK_DIR/err"; then fail "uninstall $2 succeeded"; fi
  [ "$(wc -l <"$WORK_DIR/err")" -eq 1 ] && grep -q "nothing to remove" "$WORK_DIR/err" ||
    fail "uninstall $2 did not fail with one line: $(cat "$WORK_DIR/err")"
}
one_line_failure "$WORK_DIR/old/list" "of what is gone already"
one_line_failure "$FIRST/$LIST" "with no list"
echo "ok"
