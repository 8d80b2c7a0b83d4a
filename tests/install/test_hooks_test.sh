#!/bin/sh
# The shipped programs carry none of the layers' test hooks: no fault plan of the drawing
# library and no fault plan or kill point of the registry store, neither their state nor the
# calls that set them (the tests' builds of those layers have them). An unoptimised build may
# keep the no-op check each operation makes; that holds nothing and takes no lock.
#   test_hooks_test.sh PROGRAM...
set -eu
found=$(for program in "$@"; do
  nm -C "$program" | sed -e 's/(.*//' -e "s|^|$(basename "$program"): |"
done | grep -E 'ForceNext|ClearFaults|CallCount|FailNext|KillAt|g_fault|FaultPlan|ThePlan' || true)
if [ -n "$found" ]; then
  echo "FAIL: test hooks in a program:" >&2
  echo "$found" >&2
  exit 1
fi
echo "ok"
