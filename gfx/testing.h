// Test seam of the drawing library: a fault plan that makes the next calls of a named
// operation return a given code without doing their work.
#pragma once

#include "platform/coredll.h"

namespace gfx::testing {

enum class Operation {
    SetDisplayMode,
    OpenDisplay,
    GetBackBuffer,
    Flip,
    SuspendDisplay,
    ResumeDisplay,
    GetBuffer,
    CreateSurface,  // either form
    WaitForNextFrame,
    CloseDisplay,
    CreateFont,
    StartTimer,
    GetKeyList,
};

// The next `count` calls of the operation return `code` (any code: a success code such as
// GDINFO_FRAMELATE for WaitForNextFrame is allowed). Thread-safe. A forced call does no work:
// it changes nothing and waits for nothing, except that a forced failure of CreateSurface
// leaves the surface empty as a real failure does, and a forced GetKeyList or GetBuffer clears
// the record it was given (so a forced success never hands out a stale pointer).
void ForceNext(Operation operation, HRESULT code, int count = 1);
// Forgets every planned fault and resets the counters.
void ClearFaults();
// How many times the operation was called since the last ClearFaults (forced calls included).
int CallCount(Operation operation);

}  // namespace gfx::testing
