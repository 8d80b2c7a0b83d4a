#!/bin/sh
# scripts/as-owner, as root in a tree another user owns (sudo make install in a user's clone):
# what it runs writes the build folder as that user, and a build folder that user cannot write
# is said in one line before anything runs. As anyone else it only runs the command.
set -eu
. "$(dirname "$0")/common.sh"

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: scripts/as-owner only runs the command here" >&2
  exit "$SKIP"
fi
# The other user's tree in a folder it can enter.
WORK_DIR=$(shared_folder)
trap 'rm -rf "$WORK_DIR"' EXIT
tree="$WORK_DIR/tree"
mkdir -p "$tree/scripts" "$tree/build"
cp "$SOURCE_DIR/scripts/as-owner" "$tree/scripts/"
chmod 755 "$WORK_DIR"
# An id with no account, as a tree unpacked from elsewhere may have.
owner=64999
chown -R "$owner:$owner" "$tree"

"$tree/scripts/as-owner" sh -c 'touch "$1/build/made" && id -u >"$1/build/who"' sh "$tree" ||
  fail "as-owner failed in a tree its owner can write"
[ "$(stat -c %u "$tree/build/made")" = "$owner" ] ||
  fail "a file made through as-owner belongs to $(stat -c %u "$tree/build/made"), not the tree's owner"
[ "$(cat "$tree/build/who")" = "$owner" ] || fail "as-owner ran the command as $(cat "$tree/build/who")"
[ -z "$(find "$tree" -uid 0)" ] || fail "root's files in the tree: $(find "$tree" -uid 0)"

chown 0:0 "$tree/build"
chmod 755 "$tree/build"
if "$tree/scripts/as-owner" touch "$tree/build/again" 2>"$WORK_DIR/err"; then
  fail "as-owner ran the command in a build folder its owner cannot write"
fi
[ "$(wc -l <"$WORK_DIR/err")" -eq 1 ] && grep -q "not writable by its owner" "$WORK_DIR/err" ||
  fail "an unwritable build folder was not said in one line: $(cat "$WORK_DIR/err")"
[ ! -e "$tree/build/again" ] || fail "the command ran all the same"
rm -rf "$WORK_DIR"
echo "ok"
