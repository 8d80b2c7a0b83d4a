// A wait on a 32-bit word until a deadline, and its wake: one system call each. A condition
// variable's timed wait costs a second one whenever it times out (the wake of its mutex that
// glibc marks contended on the way back), which an idle program pays on every tick.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace posix {

// Sleeps while `word` holds `expected`, until WakeAll or the deadline (time_point::max(): none);
// returns at once when it holds something else. May return early: the caller looks again.
void WaitWhileEqual(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
                    std::chrono::steady_clock::time_point deadline);
void WakeAll(std::atomic<std::uint32_t>& word);

}  // namespace posix
