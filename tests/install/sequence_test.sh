#!/bin/sh
# A user's `make install`, then `make package`, then `make uninstall`, run as the Makefile runs
# them on the build as it stands: a per-user install (a prefix in WORK_DIR, no DESTDIR), the
# package packed into WORK_DIR, and the uninstall reading the build's install_manifest.txt.
# The uninstall removes the user's install and nothing of the package's staging; run again, or
# with no manifest, it fails with one line.
set -eu
. "$(dirname "$0")/common.sh"

rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"
keep_manifest
# A space in the prefix, as in a home folder's name, which the menu entry has to quote.
PREFIX="$WORK_DIR/home dir/.local"
uninstall() { "$SOURCE_DIR/scripts/uninstall" "$@"; }

cmake --install "$BUILD_DIR" --prefix "$PREFIX" >"$WORK_DIR/install.log" 2>&1 ||
  { cat "$WORK_DIR/install.log" >&2; fail "cmake --install failed"; }
cp "$manifest" "$WORK_DIR/user-manifest.copy"

# The per-user menu entry starts the program by its full path, quoted for the space.
entry="$PREFIX/share/applications/wavecycle.desktop"
desktop-file-validate "$entry" >&2 || fail "desktop-file-validate rejects $entry"
exec=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec" = "\"$PREFIX/bin/wavecycle\"" ] || fail "Exec=$exec, expected \"$PREFIX/bin/wavecycle\""
[ -x "$PREFIX/bin/wavecycle" ] || fail "no program at $PREFIX/bin/wavecycle"

cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK_DIR/package" >"$WORK_DIR/cpack.log" 2>&1 ||
  { cat "$WORK_DIR/cpack.log" >&2; fail "cpack failed"; }
cmp "$manifest" "$WORK_DIR/user-manifest.copy" >&2 ||
  fail "packing rewrote install_manifest.txt, which make uninstall reads"
staging=$(find "$WORK_DIR/package/_CPack_Packages" -type d -path '*/DEB/*' -name usr | head -n 1)
[ -n "$staging" ] || fail "no package staging under $WORK_DIR/package/_CPack_Packages"
staged() { (cd "$staging" && find . -type f | sed 's|^\./||' | sort); }
staged >"$WORK_DIR/staged-before"
[ -s "$WORK_DIR/staged-before" ] || fail "the package staging holds no files"

uninstall "$manifest" >&2 || fail "make uninstall failed"
left=$(cd "$PREFIX" && find . \( -type f -o -type l \))
[ -z "$left" ] || fail "left of the per-user install: $left"
staged | diff -u "$WORK_DIR/staged-before" - >&2 || fail "make uninstall removed package files"

# Nothing of the manifest there any more, and no manifest at all: each fails in one line.
one_line_failure() {
  if uninstall "$1" 2>"$WORK_DIR/err"; then fail "uninstall $2 succeeded"; fi
  [ "$(wc -l <"$WORK_DIR/err")" -eq 1 ] && grep -q "nothing to remove" "$WORK_DIR/err" ||
    fail "uninstall $2 did not fail with one line: $(cat "$WORK_DIR/err")"
}
one_line_failure "$manifest" "of what is gone already"
one_line_failure "$WORK_DIR/no-such-manifest" "with no manifest"
echo "ok"
