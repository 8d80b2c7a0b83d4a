// The chart program's whole run on the scripted host: frames, taps from the desktop side, the
// exit icon, a failing frame, and taps racing the frame thread.
#include <atomic>
#include <climits>
#include <thread>

#include "app_fixture.h"
#include "tests/support/wait_until.h"

namespace app_test {
namespace {

using RunTest = AppTest;
using gfx::testing::ForceNext;
using gfx::testing::Operation;

// Drives a run from a second thread: the test thread is the main thread inside Run.
class Driver {
  public:
    explicit Driver(host::ScriptedHost& host) : m_host(host) {}

    // Waits for a frame pass begun after everything injected so far: a frame that changed
    // nothing is not presented again, so the passes are counted by their flips.
    bool NextFrame() {
        const int next = gfx::testing::CallCount(Operation::Flip) + 2;
        return test_support::WaitUntil(
            [next] { return gfx::testing::CallCount(Operation::Flip) >= next; });
    }
    void Tap(int x, int y) {
        m_host.InjectTap(x, y);
        NextFrame();
    }

  private:
    host::ScriptedHost& m_host;
};

TEST_F(RunTest, FirstStartShowsJulyWithTheMasterChartAndTheExitIconEndsTheRun) {
    std::optional<host::Frame> first;
    std::optional<host::Frame> picker;
    {
        TestApp app(ProgramConfig());
        std::thread driver([&] {
            Driver d(Host());
            if (!d.NextFrame()) {
                return;
            }
            first = Host().LastFrame();
            d.Tap(100, 277);  // slave 1's row opens the picker
            d.Tap(90, 160);   // day 15
            picker = Host().LastFrame();
            Host().InjectTap(10, 310);  // the exit icon, picker still open
        });
        EXPECT_EQ(app.Run(), S_OK);
        driver.join();
    }
    ASSERT_TRUE(first.has_value());
    // Master's chart fills rows 0 to 254; day 26's marker column is x 190 to 196.
    EXPECT_EQ(first->At(193, 1), kDayMarker565);
    EXPECT_EQ(first->At(17, 262), kRowStrip565) << "master's strip";
    EXPECT_EQ(first->At(17, 277), kRowStrip565) << "slave 1's strip, chart hidden";
    EXPECT_EQ(first->At(17, 292), kRowStrip565) << "slave 2's strip, chart hidden";
    EXPECT_EQ(first->At(15 + 7 * 31, 0), kGridDot) << "July's last grid column";
    ASSERT_TRUE(picker.has_value());
    EXPECT_NE(picker->At(12, 35), first->At(12, 35)) << "the picker's panel";
    EXPECT_NE(ReadStore().find("\"Day_2\"=\"15/7/1975\"\n"), std::string::npos) << ReadStore();
    EXPECT_NE(ReadStore().find("\"disp_2\"=\"0\"\n"), std::string::npos);
}

TEST_F(RunTest, AFailingGetBufferEndsTheRunAndTheDatesAreStillSaved) {
    {
        TestApp app(ProgramConfig());
        app.SetEntry(1, 3, 4, 1980);
        ForceNext(Operation::GetBuffer, E_FAIL);
        EXPECT_EQ(app.Run(), S_OK);
        EXPECT_EQ(Host().FrameCount(), 0u) << "the failed frame is not shown";
    }
    EXPECT_NE(ReadStore().find("\"Day_1\"=\"3/4/1980\"\n"), std::string::npos) << ReadStore();
}

TEST_F(RunTest, TheCloseRequestSavesLikeTheExitIcon) {
    {
        TestApp app(ProgramConfig());
        std::thread driver([&] {
            Driver d(Host());
            d.NextFrame();
            d.Tap(10, 277);  // slave 1's chart on
            Host().InjectClose();
        });
        EXPECT_EQ(app.Run(), S_OK);
        driver.join();
    }
    EXPECT_NE(ReadStore().find("\"disp_2\"=\"1\"\n"), std::string::npos) << ReadStore();
}

// Taps arrive on the main thread while the frame thread draws: the chart state lock keeps them
// apart (ThreadSanitizer checks the rest).
TEST_F(RunTest, TapsDuringFramesAndExtremeStoredValues) {
    WriteStore(
        "\"Day_0\"=\"2147483647/2147483647/-2147483648\"\n\"Day_1\"=\"-2147483648/0/0\"\n"
        "\"Day_2\"=\"31/20/2147483647\"\n\"Day_3\"=\"0/-2147483648/2147483647\"\n"
        "\"disp_1\"=\"1\"\n\"disp_2\"=\"1\"\n\"disp_3\"=\"1\"\n");
    {
        TestApp app(ProgramConfig(200));
        std::thread driver([&] {
            Driver d(Host());
            d.NextFrame();
            const POINT points[] = {{100, 90},  {10, 190}, {100, 190}, {28, 50},   {140, 50},
                                    {155, 50},  {210, 50}, {90, 160},  {190, 250}, {100, 310},
                                    {230, 292}, {10, 292}, {50, 50},   {40, 250},  {190, 250}};
            for (int round = 0; round < 10; ++round) {
                for (POINT p : points) {
                    Host().InjectTap(p.x, p.y);
                }
            }
            d.NextFrame();
            Host().InjectTap(10, 310);
        });
        EXPECT_EQ(app.Run(), S_OK);
        driver.join();
        EXPECT_GE(app.EditIndex, -1);
        EXPECT_LE(app.EditIndex, 3);
    }
}

}  // namespace
}  // namespace app_test
