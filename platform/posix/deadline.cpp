/*
 * Turns a relative time-out into a point on the steady clock and back into the whole milliseconds
 * that poll() takes, so a wait that starts over can aim at the same moment.
 */
#include "platform/posix/deadline.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace posix {

Deadline DeadlineAfter(std::chrono::milliseconds timeout) {
    const Deadline now = std::chrono::steady_clock::now();
    if (timeout <= std::chrono::milliseconds::zero())
        return now;
    // Compared in milliseconds, where the clock's whole range fits without overflow.
    if (timeout >= std::chrono::floor<std::chrono::milliseconds>(kNoDeadline - now))
        return kNoDeadline;
    return now + timeout;
}

std::chrono::milliseconds MillisecondsUntil(Deadline deadline, Deadline now) {
    if (deadline <= now)
        return std::chrono::milliseconds::zero();
    // Rounding up turns 1.2 ms into 2; cut down to 1, the wait would end early.
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
}

int PollTimeout(Deadline deadline) {
    if (deadline == kNoDeadline)
        return -1;
    return static_cast<int>(std::min<std::int64_t>(MillisecondsUntil(deadline).count(), INT_MAX));
}

}  // namespace posix
