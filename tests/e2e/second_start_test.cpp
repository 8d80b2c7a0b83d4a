// A second start while one runs: it ends at once with 0, makes no window, raises the running
// one's window, says so in one line, and leaves a store that holds all eight values as it was.
#include <thread>

#include "chart_layout.h"
#include "desk.h"
#include "program_test.h"
#include "registry_text.h"

namespace e2e {
namespace {

using SecondStart = ProgramTest;

TEST_F(SecondStart, EndsAtOnceAndRaisesTheFirstWindow) {
    auto values = FirstStartValues();
    values["Day_0"] = "3/4/1980";
    values["Day_3"] = "31/12/1999";
    values["disp_3"] = "1";
    const std::string stored = "; all eight, as a previous run left them\n" + FileWith(values);
    WriteConfig(stored);
    ASSERT_TRUE(StartProgram());

    Desk desk(DisplayName());
    ASSERT_TRUE(desk.Connected());
    const unsigned long cover = desk.Cover(Window());
    ASSERT_NE(cover, 0u);
    ASSERT_TRUE(desk.IsAbove(cover, Window()));
    desk.WatchCreations();

    const auto started = std::chrono::steady_clock::now();
    auto second = Launch("second", Environment());
    ASSERT_NE(second, nullptr);
    const auto status = second->WaitForExit(kLongWait);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    ASSERT_TRUE(status.has_value()) << "the second start still runs";
    EXPECT_TRUE(ExitedWithZero(*status)) << DescribeStatus(*status);
    // At once: no frame or message loop of its own, which would take a frame time at least.
    EXPECT_LT(took, 5s) << took.count() << " ms";
    EXPECT_EQ(desk.CreationsSeen(), 0) << "the second start made a window";
    EXPECT_EQ(Output("second"),
              "wavecycle: already running; its window was brought to the front\n");

    const auto deadline = std::chrono::steady_clock::now() + kLongWait;
    while (!desk.IsAbove(Window(), cover) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(desk.IsAbove(Window(), cover)) << "the first window was not raised";
    EXPECT_EQ(ReadConfig(), stored) << "after the second start";

    EXPECT_TRUE(Program()->Running());
    ASSERT_TRUE(Tap(kExitX, kExitY));
    int exitStatus = 0;
    ASSERT_TRUE(WaitForExit(&exitStatus));
    EXPECT_TRUE(ExitedWithZero(exitStatus)) << DescribeStatus(exitStatus);
    EXPECT_EQ(ReadConfig(), stored) << "after the first one's exit";
}

}  // namespace
}  // namespace e2e
