#!/bin/sh
# The shipped programs carry none of the layers' test hooks: no fault plan of the drawing
# library, no fault plan or kill point of the registry store (their tests' builds have them).
#   test_hooks_test.sh PROGRAM...
set -eu
found=$(for program in "$@"; do nm -C "$program" | sed "s|^|$(basename "$program"): |"; done |
  grep -E 'TakeFault|ForceNext|ClearFaults|CallCount|FailNext|KillAt|g_fault|Injected\(|gfx::testing::|registry::testing::' || true)
if [ -n "$found" ]; then
  echo "FAIL: test hooks in a program:" >&2
  echo "$found" >&2
  exit 1
fi
echo "ok"
