// Whether this process is the program's one copy, for what only that copy may do.
#pragma once

namespace platform {

// True in a start that found another copy of the program running when it started: it brings
// that copy's window forward and ends, and writes nothing to the store (that copy owns it).
bool AnotherCopyRuns();

}  // namespace platform
