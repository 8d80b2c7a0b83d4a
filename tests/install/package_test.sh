#!/bin/sh
# `make package`'s Debian package, read back with dpkg-deb: its control fields, its library
# dependencies and its files. Packs the build as it stands into WORK_DIR; builds nothing.
set -eu
. "$(dirname "$0")/common.sh"

rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"
keep_manifest
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK_DIR" >"$WORK_DIR/cpack.log" 2>&1 ||
  { cat "$WORK_DIR/cpack.log" >&2; fail "cpack failed"; }
deb="$WORK_DIR/wavecycle_${VERSION}_$(dpkg --print-architecture).deb"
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

if [ "$HAVE_PROGRAM" = 1 ]; then
  # dpkg-shlibdeps reads these off the program; the names carry the library's ABI version,
  # which differs between Debian releases.
  depends=$(field Depends)
  for library in 'libsdl2-2\.0-0' 'libgif[0-9]' 'libpng16-16' 'libc6'; do
    echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
  done
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/wavecycle >"$WORK_DIR/wavecycle"
  if readelf -S "$WORK_DIR/wavecycle" | grep -q '\.debug_info'; then
    fail "usr/bin/wavecycle still carries its debugging information"
  fi
fi
finish
