// A wait's deadline on the steady clock, and the millisecond time-outs the waits take, each way
// converted here once: the hosts' waits and the kernel objects' share these.
#pragma once

#include <chrono>

namespace posix {

using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

// `timeout` from now; now for one of zero or less; kNoDeadline for one that would pass the
// clock's end.
Deadline DeadlineAfter(std::chrono::milliseconds timeout);
// Whole milliseconds from `now` to the deadline, rounded up so that a wait that long does not
// end before it; zero once it has passed. Far beyond a day for kNoDeadline.
std::chrono::milliseconds MillisecondsUntil(Deadline deadline,
                                            Deadline now = std::chrono::steady_clock::now());
// The same as poll() and SDL take it: -1 for kNoDeadline, at most INT_MAX.
int PollTimeout(Deadline deadline);

}  // namespace posix
