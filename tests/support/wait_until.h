// Bounded polls for the tests: a condition checked every few milliseconds until it holds or a
// limit passes, never a fixed sleep taken as proof.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace test_support {

// True when `condition` held within `limit`.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace test_support
