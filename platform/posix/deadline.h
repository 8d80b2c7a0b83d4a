// A wait's deadline on the steady clock, and the millisecond time-outs the waits take, each way
// converted here once: the hosts' waits and the kernel objects' share these. Inline: an idle
// program converts on every wake-up.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>

namespace posix {

using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

// The steady clock's reading, the same value steady_clock::now() gives, read from the C library
// directly: the C++ library's call goes through its own table of imports, one more page for an
// idle wake-up to touch.
inline Deadline SteadyNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return Deadline(std::chrono::duration_cast<Deadline::duration>(
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

// `timeout` from now; now for one of zero or less; kNoDeadline for one that would pass the
// clock's end.
inline Deadline DeadlineAfter(std::chrono::milliseconds timeout) {
    const Deadline now = SteadyNow();
    if (timeout <= std::chrono::milliseconds::zero())
        return now;
    // Compared in milliseconds, where the clock's whole range fits without overflow.
    if (timeout >= std::chrono::duration_cast<std::chrono::milliseconds>(kNoDeadline - now))
        return kNoDeadline;
    return now + timeout;
}

// Whole milliseconds from `now` to the deadline, rounded up so that a wait that long does not
// end before it; zero once it has passed. Far beyond a day for kNoDeadline.
inline std::chrono::milliseconds MillisecondsUntil(Deadline deadline, Deadline now = SteadyNow()) {
    if (deadline <= now)
        return std::chrono::milliseconds::zero();
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
}

// The same as poll() and SDL take it: -1 for kNoDeadline, at most INT_MAX.
inline int PollTimeout(Deadline deadline) {
    if (deadline == kNoDeadline)
        return -1;
    return static_cast<int>(std::min<std::int64_t>(MillisecondsUntil(deadline).count(), INT_MAX));
}

}  // namespace posix
