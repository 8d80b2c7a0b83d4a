// The frame timer, measured on the steady clock: its rate, the absence of drift, late ticks,
// restarts and its failures.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "gfx/gd.h"
#include "gfx/testing.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How late a tick may be woken on a busy machine (sanitizers, parallel tests).
constexpr milliseconds kSlack{30};

TEST(TimerTest, TicksKeepTheirGridWithoutDriftWhileFramesTakeTime) {
    constexpr int kRate = 25;  // 40 ms a frame
    constexpr int kFrames = 50;
    constexpr milliseconds kPeriod{1000 / kRate};
    CGapiTimer timer;
    ASSERT_EQ(timer.StartTimer(kRate), GD_OK);
    const Clock::time_point start = Clock::now();
    int late = 0;
    for (int n = 1; n <= kFrames; ++n) {
        // Frames of varying cost, all shorter than the period.
        std::this_thread::sleep_for(milliseconds((n * 7) % 25));
        const HRESULT result = timer.WaitForNextFrame();
        const Clock::time_point woke = Clock::now();
        if (result == GDINFO_FRAMELATE) {
            ++late;  // the machine stalled past a whole period; the grid moves on
            continue;
        }
        ASSERT_EQ(result, GD_OK);
        // Never before its tick; never later than the slack. Tick n is start + n periods,
        // whatever the earlier waits cost: errors do not add up.
        const auto offset = woke - start;
        const auto tick = (offset + kPeriod / 2) / kPeriod * kPeriod;  // the nearest tick
        EXPECT_GE(offset, tick - milliseconds(2)) << "frame " << n;
        EXPECT_LT(offset, tick + kSlack) << "frame " << n;
        if (late == 0) {
            EXPECT_EQ(tick, n * kPeriod) << "frame " << n;
        }
    }
    EXPECT_LE(late, 2);
    const auto total = Clock::now() - start;
    EXPECT_GE(total, kFrames * kPeriod - milliseconds(2));
    EXPECT_LT(total, kFrames * kPeriod + kSlack);
}

TEST(TimerTest, LateTickReturnsAtOnceAndTheNextWaitKeepsThePhase) {
    CGapiTimer timer;
    ASSERT_EQ(timer.StartTimer(10), GD_OK);  // ticks at 100, 200, 300 ms
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(milliseconds(250));  // a frame that overran two ticks

    const Clock::time_point before = Clock::now();
    EXPECT_EQ(timer.WaitForNextFrame(), GDINFO_FRAMELATE);
    EXPECT_LT(Clock::now() - before, milliseconds(20));

    // Missed ticks are dropped, not caught up: the next wait is for the 300 ms tick.
    EXPECT_EQ(timer.WaitForNextFrame(), GD_OK);
    const auto woke = Clock::now() - start;
    EXPECT_GE(woke, milliseconds(298));
    EXPECT_LT(woke, milliseconds(300) + kSlack);
}

TEST(TimerTest, RestartFromAnotherThreadEndsAWaitOnTheOldGrid) {
    CGapiTimer timer;
    ASSERT_EQ(timer.StartTimer(1), GD_OK);  // first tick a second away
    const Clock::time_point start = Clock::now();
    HRESULT result = E_FAIL;
    std::thread waiter([&] { result = timer.WaitForNextFrame(); });
    std::this_thread::sleep_for(milliseconds(50));  // lets the waiter block first, usually
    ASSERT_EQ(timer.StartTimer(20), GD_OK);         // new grid: 50 ms from now
    waiter.join();
    EXPECT_EQ(result, GD_OK);
    EXPECT_LT(Clock::now() - start, milliseconds(500));
}

TEST(TimerTest, RefusesBadRatesAndWaitsOnlyWhenStarted) {
    gfx::testing::ClearFaults();
    CGapiTimer timer;
    EXPECT_EQ(timer.WaitForNextFrame(), GDERR_TIMERNOTSTARTED);
    EXPECT_EQ(timer.StartTimer(0), GDERR_INVALIDPARAMS);
    EXPECT_EQ(timer.StartTimer(1001), GDERR_INVALIDPARAMS);
    EXPECT_EQ(timer.WaitForNextFrame(), GDERR_TIMERNOTSTARTED);
    ASSERT_EQ(timer.StartTimer(1000), GD_OK);
    EXPECT_EQ(timer.WaitForNextFrame(), GD_OK);

    // Forced: returns the code at once, without waiting for the one-second tick.
    ASSERT_EQ(timer.StartTimer(1), GD_OK);
    gfx::testing::ClearFaults();
    gfx::testing::ForceNext(gfx::testing::Operation::WaitForNextFrame, GDINFO_FRAMELATE);
    const Clock::time_point before = Clock::now();
    EXPECT_EQ(timer.WaitForNextFrame(), GDINFO_FRAMELATE);
    EXPECT_LT(Clock::now() - before, milliseconds(200));
    EXPECT_EQ(gfx::testing::CallCount(gfx::testing::Operation::WaitForNextFrame), 1);
    gfx::testing::ClearFaults();
}

// TickNow ends the wait in progress at once, and the ticks go on a period from then; one that
// comes between waits ends the next wait at once.
TEST(TimerTest, TickNowEndsTheWaitAndTheGridGoesOnFromIt) {
    constexpr milliseconds kPeriod{500};
    CGapiTimer timer;
    EXPECT_EQ(timer.TickNow(), GDERR_TIMERNOTSTARTED);
    ASSERT_EQ(timer.StartTimer(1000 / kPeriod.count()), GD_OK);
    std::thread other([&] {
        std::this_thread::sleep_for(milliseconds(50));
        timer.TickNow();
    });
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(timer.WaitForNextFrame(), GD_OK);
    const Clock::time_point early = Clock::now();
    other.join();
    EXPECT_LT(early - start, kPeriod / 2) << "the wait did not end early";

    EXPECT_EQ(timer.WaitForNextFrame(), GD_OK);
    const auto next = Clock::now() - early;
    EXPECT_GE(next, kPeriod - milliseconds(2)) << "the grid goes on from the early tick";
    EXPECT_LT(next, kPeriod + kSlack);

    EXPECT_EQ(timer.TickNow(), GD_OK);
    EXPECT_EQ(timer.TickNow(), GD_OK);  // counted once
    const Clock::time_point before = Clock::now();
    EXPECT_EQ(timer.WaitForNextFrame(), GD_OK);
    EXPECT_LT(Clock::now() - before, kPeriod / 2);
    EXPECT_EQ(timer.WaitForNextFrame(), GD_OK);
    EXPECT_GE(Clock::now() - before, kPeriod - milliseconds(2));
}

}  // namespace
