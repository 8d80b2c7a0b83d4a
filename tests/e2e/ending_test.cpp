// The ways a running program ends: SIGTERM, SIGINT, SIGHUP and the window's close button save
// like the exit icon; SIGKILL leaves the previous run's file as it was.
#include <signal.h>
#include <sys/wait.h>

#include "chart_layout.h"
#include "program_test.h"
#include "registry_text.h"

namespace e2e {
namespace {

// Zero is no signal's number, so it can stand beside the real signals in one int parameter.
constexpr int kCloseButton = 0;

// Gives both kinds of ending a change made on screen, so that the file afterwards tells whether
// the program saved.
class Ending : public ProgramTest {
  protected:
    // Slave 2's chart switched on, and on the screen.
    bool ShowSlaveTwo() {
        const ChartLayout layout = LayoutFor(true, false, true);
        Picture last;
        const bool shown =
            TapUntil(10, 292, [&](const Picture& p) { return StripsAt(p, layout); }, &last);
        EXPECT_TRUE(shown) << last.Describe({0, 120, 4, 300});
        return shown;
    }
};

class OrderlyEnding : public Ending, public ::testing::WithParamInterface<int> {};

TEST_P(OrderlyEnding, SavesLikeTheExitIcon) {
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(ShowSlaveTwo());
    // The close request goes through the X server to the window, the signals straight to the
    // process; the expected result is the same.
    if (GetParam() == kCloseButton) {
        ASSERT_TRUE(Client().SendDeleteWindow(Window()));
    } else {
        ASSERT_TRUE(Program()->Signal(GetParam()));
    }
    int status = 0;
    // The file is read after the exit, because the save belongs to the ending and an earlier read
    // could miss it.
    ASSERT_TRUE(WaitForExit(&status));
    EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status);
    auto want = FirstStartValues();
    // The one difference from the first-start values is the chart switched on above, which proves
    // that this run's state was written.
    want["disp_3"] = "1";
    EXPECT_EQ(KeyValues(ReadConfig()), want) << ReadConfig();
}

INSTANTIATE_TEST_SUITE_P(Program, OrderlyEnding,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP, kCloseButton),
                         [](const ::testing::TestParamInfo<int>& info) -> std::string {
                             switch (info.param) {
                                 case SIGTERM:
                                     return "SIGTERM";
                                 case SIGINT:
                                     return "SIGINT";
                                 case SIGHUP:
                                     return "SIGHUP";
                                 default:
                                     return "CloseButton";
                             }
                         });

TEST_F(Ending, SigkillLeavesThePreviousRunsFileWhole) {
    auto values = FirstStartValues();
    // Differs from the first-start value, so a file rewritten with defaults would be noticed too.
    values["Day_1"] = "3/4/1980";
    const std::string previous = FileWith(values);
    WriteConfig(previous);
    ASSERT_TRUE(StartProgram());
    // Leaves the screen and the file in disagreement: a save at any point after this change would
    // put disp_3 at 1 and fail the comparison below.
    ASSERT_TRUE(ShowSlaveTwo());
    ASSERT_TRUE(Program()->Signal(SIGKILL));
    int status = 0;
    ASSERT_TRUE(WaitForExit(&status));
    // SIGKILL cannot be caught, so the program gets no chance to run its ending.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << DescribeStatus(status);
    // Compares the whole text, so a truncated or reformatted file fails even where its values
    // still match.
    EXPECT_EQ(ReadConfig(), previous);
    EXPECT_EQ(KeyValues(ReadConfig()), values);
}

}  // namespace
}  // namespace e2e
