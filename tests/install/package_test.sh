#!/bin/sh
# `make package`'s Debian package: package_test.sh contents|lintian. `contents` packs the build
# as it stands into WORK_DIR and reads the package back with dpkg-deb: its control fields, its
# library dependencies, its files and documents. `lintian` runs Debian's own checker on it.
# Neither builds anything.
set -eu
. "$(dirname "$0")/common.sh"

deb="$WORK_DIR/wavecycle_${VERSION}_$(dpkg --print-architecture).deb"

if [ "$1" = lintian ]; then
  command -v lintian >/dev/null || { echo "lintian is not installed (scripts/setup test)" >&2; exit "$SKIP"; }
  [ -f "$deb" ] || fail "no $deb to check"
  # Lintian's AppStream check (Debian 13's) is appstreamcli validate-tree, which would hold the
  # missing homepage against it: the same check runs here with that taken as information.
  suppress=
  tag=appstream-metadata-validation-failed
  if lintian-explain-tags "$tag" >/dev/null 2>&1; then
    suppress="--suppress-tags=$tag"
    rm -rf "$WORK_DIR/tree"
    dpkg-deb -x "$deb" "$WORK_DIR/tree"
    appstream_check validate-tree "$WORK_DIR/tree" || fail "appstreamcli rejects $deb's tree"
  fi
  # Errors and warnings fail; the informational tags are listed, not held against it.
  lintian --fail-on error,warning --display-info $suppress "$deb" >&2 ||
    fail "lintian finds fault with $deb"
  echo "ok"
  exit 0
fi

rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK_DIR" >"$WORK_DIR/cpack.log" 2>&1 ||
  { cat "$WORK_DIR/cpack.log" >&2; fail "cpack failed"; }
[ -f "$deb" ] || fail "no $deb; cpack wrote: $(ls "$WORK_DIR")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = wavecycle ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version: $(field Version), expected $VERSION"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"

# The files sit under /usr, as the package installs them.
expected_files | sed 's|^|usr/|' | sort >"$WORK_DIR/expected"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sed 's|^\./||' | sort >"$WORK_DIR/found"
diff -u "$WORK_DIR/expected" "$WORK_DIR/found" >&2 ||
  fail "the package's files differ from tests/install/installed_files.txt under /usr"

extract() { dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/$1"; }
# The menu entry starts the program where the package puts it.
exec=$(extract share/applications/wavecycle.desktop | sed -n 's/^Exec=//p')
[ "$exec" = /usr/bin/wavecycle ] || fail "the package's Exec=$exec, expected /usr/bin/wavecycle"
# The changelog's latest entry is this version.
extract share/doc/wavecycle/changelog.gz | gzip -dc >"$WORK_DIR/changelog" ||
  fail "share/doc/wavecycle/changelog.gz is not gzip"
logged=$(dpkg-parsechangelog -l "$WORK_DIR/changelog" -S Version)
[ "$logged" = "$VERSION" ] || fail "desktop/changelog's latest entry is $logged, not $VERSION"
# The copyright file names the licence of LICENSE, in the machine-readable form.
extract share/doc/wavecycle/copyright >"$WORK_DIR/copyright"
head -n 1 "$WORK_DIR/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -qx 'License: Expat' "$WORK_DIR/copyright" || fail "the copyright file names no Expat (MIT) licence"
grant=$(grep '^Permission is hereby granted' "$SOURCE_DIR/LICENSE")
grep -qxF " $grant" "$WORK_DIR/copyright" || fail "the copyright file lacks LICENSE's grant"

if [ "$HAVE_PROGRAM" = 1 ]; then
  # dpkg-shlibdeps reads these off the program; the names carry the library's ABI version,
  # which differs between Debian releases.
  depends=$(field Depends)
  for library in 'libsdl2-2\.0-0' 'libgif[0-9]' 'libpng16-16' 'libc6'; do
    echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
  done
  extract bin/wavecycle >"$WORK_DIR/wavecycle"
  if readelf -S "$WORK_DIR/wavecycle" | grep -q '\.debug_info'; then
    fail "usr/bin/wavecycle still carries its debugging information"
  fi
fi
finish
