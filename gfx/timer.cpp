// The frame timer: ticks on a steady-clock grid.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "gfx/gd.h"
#include "gfx/internal.h"
#include "platform/posix/deadline.h"
#include "platform/posix/futex.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr DWORD kMaxFramesPerSecond = 1000;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

}  // namespace

struct CGapiTimer::Impl {
    std::mutex mutex;
    // Bumped, under the mutex, by StartTimer and TickNow; a wait sleeps on it with the mutex
    // released, so an idle tick is one system call.
    std::atomic<std::uint32_t> signal{0};
    bool started = false;
    std::uint64_t generation = 0;  // bumped by every StartTimer
    Clock::time_point start;
    DWORD rate = 0;
    std::int64_t nextTick = 0;  // index of the tick the next wait is for
    bool tickNow = false;       // TickNow came: the current or next wait ends at once

    // Tick n, exactly: no rounding error adds up over time. Split so that neither product
    // can overflow within the clock's range.
    Clock::time_point TickTime(std::int64_t n) const {
        const std::int64_t r = rate;
        return start +
               std::chrono::nanoseconds((n / r) * kNanosPerSecond + (n % r) * kNanosPerSecond / r);
    }
    // The first tick after `now`.
    std::int64_t TickAfter(Clock::time_point now) const {
        const std::int64_t elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
        if (elapsed < 0) {
            return 1;
        }
        const std::int64_t r = rate;
        std::int64_t n =
            (elapsed / kNanosPerSecond) * r + (elapsed % kNanosPerSecond) * r / kNanosPerSecond;
        while (TickTime(n) <= now) {
            ++n;
        }
        return n;
    }
};

CGapiTimer::CGapiTimer() : m_impl(std::make_unique<Impl>()) {}
CGapiTimer::~CGapiTimer() = default;

HRESULT CGapiTimer::StartTimer(DWORD framesPerSecond) {
    if (const auto forced = gfx::TakeFault(gfx::testing::Operation::StartTimer))
        return *forced;
    if (framesPerSecond == 0 || framesPerSecond > kMaxFramesPerSecond) {
        return GDERR_INVALIDPARAMS;
    }
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->started = true;
        ++m_impl->generation;
        m_impl->start = posix::SteadyNow();
        m_impl->rate = framesPerSecond;
        m_impl->nextTick = 1;
        m_impl->signal.fetch_add(1);
    }
    posix::WakeAll(m_impl->signal);
    return GD_OK;
}

HRESULT CGapiTimer::TickNow() {
    {
        std::lock_guard lock(m_impl->mutex);
        if (!m_impl->started) {
            return GDERR_TIMERNOTSTARTED;
        }
        m_impl->tickNow = true;
        m_impl->signal.fetch_add(1);
    }
    posix::WakeAll(m_impl->signal);
    return GD_OK;
}

HRESULT CGapiTimer::WaitForNextFrame() {
    if (const auto forced = gfx::TakeFault(gfx::testing::Operation::WaitForNextFrame))
        return *forced;
    std::unique_lock lock(m_impl->mutex);
    if (!m_impl->started) {
        return GDERR_TIMERNOTSTARTED;
    }
    Impl& timer = *m_impl;
    // A tick taken now starts the grid again from this moment.
    const auto takeTickNow = [&timer] {
        timer.tickNow = false;
        timer.start = posix::SteadyNow();
        timer.nextTick = 1;
        return GD_OK;
    };
    if (timer.tickNow) {
        return takeTickNow();
    }
    const Clock::time_point now = posix::SteadyNow();
    if (timer.TickTime(timer.nextTick) <= now) {
        timer.nextTick = timer.TickAfter(now);
        return GDINFO_FRAMELATE;
    }
    for (;;) {
        const std::uint64_t generation = timer.generation;
        const Clock::time_point deadline = timer.TickTime(timer.nextTick);
        const std::uint32_t seen = timer.signal.load();
        lock.unlock();
        posix::WaitWhileEqual(timer.signal, seen, deadline);
        lock.lock();
        if (timer.tickNow) {
            return takeTickNow();
        }
        if (timer.generation == generation) {
            if (posix::SteadyNow() >= deadline) {
                break;  // the deadline came
            }
            continue;  // woken early by nothing of ours
        }
        // Restarted while waiting: wait for the new grid's first tick.
    }
    // Woken so late that the next tick has passed too: the next wait reports it.
    ++timer.nextTick;
    return GD_OK;
}
