#!/bin/sh
# The installed tree, one check per CTest test: install_test.sh setup|tree|desktop-entry|
# metainfo|man-page|uninstall. `setup` installs the build into WORK_DIR/root with prefix
# /usr/local with the script `make install DESTDIR=...` runs; `uninstall` removes it with the
# one `make uninstall` runs, leaving only what was there before, and a second time finds
# nothing to remove.
set -eu
. "$(dirname "$0")/common.sh"

ROOT="$WORK_DIR/root"
PREFIX=/usr/local
TREE="$ROOT$PREFIX"
# Someone else's file in a folder the install shares: uninstalling must leave it alone.
FOREIGN="$TREE/share/applications/other.desktop"
MANIFEST="$TREE/share/wavecycle/install-manifest"

installed() {
  (cd "$TREE" && find . \( -type f -o -type l \) ! -path ./share/applications/other.desktop |
    sed 's|^\./||' | sort)
}

case "$1" in
setup)
  mkdir -p "$WORK_DIR"
  rm -rf "$ROOT" "$WORK_DIR/manifest"
  mkdir -p "$(dirname "$FOREIGN")"
  echo "[Desktop Entry]" >"$FOREIGN"
  (cd "$ROOT" && find . -type d | sort) >"$WORK_DIR/folders-before"
  DESTDIR="$ROOT" "$SOURCE_DIR/scripts/install" "$BUILD_DIR" "$PREFIX" >"$WORK_DIR/install.log" 2>&1 ||
    { cat "$WORK_DIR/install.log" >&2; fail "scripts/install failed"; }
  echo "ok"
  ;;

tree)
  { expected_files; echo share/wavecycle/install-manifest; } | sort >"$WORK_DIR/expected"
  installed >"$WORK_DIR/found"
  diff -u "$WORK_DIR/expected" "$WORK_DIR/found" >&2 ||
    fail "the installed tree under $PREFIX differs from tests/install/installed_files.txt"
  # The list names the same files, by their paths under the prefix (no DESTDIR), and exactly
  # the folders the install made, each ending in "/".
  grep -v '/$' "$MANIFEST" | sed "s|^$PREFIX/||" | sort | diff -u "$WORK_DIR/expected" - >&2 ||
    fail "the install's list does not name exactly the installed files"
  (cd "$ROOT" && find . -type d | sort) | comm -13 "$WORK_DIR/folders-before" - |
    sed 's|^\.||; s|$|/|' >"$WORK_DIR/folders-made"
  grep '/$' "$MANIFEST" | sort | diff -u "$WORK_DIR/folders-made" - >&2 ||
    fail "the install's list does not name exactly the folders it made"
  for program in wavecycle wavecycle-report; do
    if [ -e "$TREE/bin/$program" ]; then
      [ -x "$TREE/bin/$program" ] || fail "bin/$program is not executable"
      file "$TREE/bin/$program" | grep -q ', stripped' || fail "bin/$program is not stripped: $(file "$TREE/bin/$program")"
    fi
  done
  for file in $(installed | grep -v '^bin/'); do
    mode=$(stat -c %a "$TREE/$file")
    [ "$mode" = 644 ] || fail "$file has mode $mode, not 644"
  done
  # Each icon size is the artwork's own image of that size.
  for size in 16 32 64 128 256; do
    cmp "$TREE/share/icons/hicolor/${size}x$size/apps/wavecycle.png" \
      "$SOURCE_DIR/assets/wavecycle-$size.png" >&2 || fail "the ${size}x$size icon is not assets/wavecycle-$size.png"
  done
  cmp "$TREE/share/icons/hicolor/48x48/apps/wavecycle.png" "$SOURCE_DIR/assets/wavecycle.png" >&2 ||
    fail "the 48x48 icon is not assets/wavecycle.png"
  finish
  ;;

desktop-entry)
  entry="$TREE/share/applications/wavecycle.desktop"
  desktop-file-validate "$entry" >&2 || fail "desktop-file-validate rejects $entry"
  # What the validator cannot know: the command and the icon it names are the installed ones,
  # the command by its full path under the prefix (PATH need not hold the prefix's bin/).
  exec=$(sed -n 's/^Exec=//p' "$entry")
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ "$exec" = "$PREFIX/bin/wavecycle" ] || fail "Exec=$exec, expected $PREFIX/bin/wavecycle"
  [ "$icon" = wavecycle ] || fail "Icon=$icon, expected the installed icon name wavecycle"
  grep -qx "Categories=Utility;" "$entry" || fail "the entry is not in the Utility category"
  echo "ok"
  ;;

metainfo)
  metainfo="$TREE/share/metainfo/com.talvin.wavecycle.metainfo.xml"
  appstream_check validate "$metainfo" || fail "appstreamcli rejects $metainfo"
  grep -q '<launchable type="desktop-id">wavecycle.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch the installed desktop entry"
  grep -q '<binary>wavecycle</binary>' "$metainfo" || fail "the metainfo does not name bin/wavecycle"
  grep -q '<icon type="stock">wavecycle</icon>' "$metainfo" ||
    fail "the metainfo does not name the installed icon"
  grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metainfo has no MIT licence"
  grep -q "<release version=\"$VERSION\"" "$metainfo" || fail "the metainfo has no release $VERSION"
  echo "ok"
  ;;

man-page)
  gzip -dc "$TREE/share/man/man1/wavecycle.1.gz" >"$WORK_DIR/wavecycle.1" ||
    fail "share/man/man1/wavecycle.1.gz is not gzip"
  page="$WORK_DIR/wavecycle.1"
  # -ww: every warning; -z: format, print nothing. Any output is a fault in the page.
  warnings=$(groff -man -ww -z -Tutf8 "$page" 2>&1) || fail "groff cannot format $page"
  [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
  for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES SIGNALS; do
    grep -qx "\.SH $section" "$page" || fail "$page has no $section section"
  done
  for variable in WAVECYCLE_SCALE WAVECYCLE_HOST WAVECYCLE_SNAPSHOT XDG_CONFIG_HOME; do
    grep -q "^\.B.* $variable" "$page" || fail "$page does not describe $variable"
  done
  echo "ok"
  ;;

uninstall)
  cp "$MANIFEST" "$WORK_DIR/manifest"
  DESTDIR="$ROOT" "$SOURCE_DIR/scripts/uninstall" "$MANIFEST" >&2 || fail "uninstalling failed"
  left=$(installed)
  [ -z "$left" ] || fail "left after uninstalling: $left"
  [ -f "$FOREIGN" ] || fail "uninstalling removed a file it had not installed"
  # Every folder the install made is gone; the ones that were there stay.
  (cd "$ROOT" && find . -type d | sort) | diff -u "$WORK_DIR/folders-before" - >&2 ||
    fail "the folders after uninstalling are not the ones there before the install"
  # Nothing left to remove is a failure, told in one line.
  if DESTDIR="$ROOT" "$SOURCE_DIR/scripts/uninstall" "$WORK_DIR/manifest" 2>"$WORK_DIR/again"; then
    fail "a second uninstall, with nothing left to remove, succeeded"
  fi
  [ "$(wc -l <"$WORK_DIR/again")" -eq 1 ] && grep -q "nothing to remove" "$WORK_DIR/again" ||
    fail "a second uninstall did not say in one line that nothing was left: $(cat "$WORK_DIR/again")"
  echo "ok"
  ;;

*)
  fail "unknown check: $1"
  ;;
esac
