// The X server goes away under the window (killed, or the session's end): the run ends in
// order, so the program's dates reach the store even though the file was replaced behind it,
// and the program says so in one line and ends with 1, within a few seconds.
#include <signal.h>

#include "chart_layout.h"
#include "program_test.h"
#include "registry_text.h"
#include "tests/platform/sdl/x_proxy.h"

namespace e2e {
namespace {

class DisplayLost : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(DisplayLost, SavesTheDatesSaysSoAndEndsWithOne) {
    auto values = FirstStartValues();
    values["Day_0"] = "3/4/1980";
    values["Day_2"] = "29/2/1980";
    values["disp_2"] = "1";
    WriteConfig(FileWith(values));
    ASSERT_TRUE(StartProgram());

    // Another set, written whole while the program runs: the program's own must win at its end.
    auto other = FirstStartValues();
    other["Day_1"] = "1/1/2001";
    WriteConfig(FileWith(other));

    const auto killed = std::chrono::steady_clock::now();
    ASSERT_TRUE(KillServer(GetParam()));
    int status = 0;
    ASSERT_TRUE(WaitForExit(&status));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - killed);
    EXPECT_LT(took, 5s) << took.count() << " ms";
    EXPECT_TRUE(ExitedWith(status, 1)) << DescribeStatus(status);
    EXPECT_EQ(Output("program"),
              "wavecycle: the display went away; the run was ended as its window's close button "
              "ends it\n");
    EXPECT_EQ(KeyValues(ReadConfig()), values);
}

// The server goes while the program has nothing to read, so that the program meets the break in
// its next request, not in a read: at the close request, the one that removes the window. That
// write is refused (EPIPE), and the run still ends in order: dates saved, its own line, 1.
using QuietlyLostDisplay = ProgramTest;

TEST_F(QuietlyLostDisplay, TheClosingRequestMeetsTheBreakAndTheDatesAreStillSaved) {
    std::string error;
    auto proxy = xtest::XProxy::Start(DisplayName(), &error);
    ASSERT_NE(proxy, nullptr) << error;
    auto values = FirstStartValues();
    values["Day_0"] = "3/4/1980";
    WriteConfig(FileWith(values));
    auto env = Environment();
    env["DISPLAY"] = proxy->Display();
    ASSERT_TRUE(StartProgram(env));
    // Its first frame on screen: from here on it has nothing to send until the close.
    Picture first;
    ASSERT_TRUE(WaitForPicture(
        [](const Picture& p) { return MarksDay(p, LayoutFor(true, true, false), 3); }, &first));
    WriteConfig(FileWith(FirstStartValues()));

    proxy->StopTakingRequests();
    ASSERT_TRUE(Program()->Signal(SIGTERM));
    int status = 0;
    ASSERT_TRUE(WaitForExit(&status));
    EXPECT_TRUE(ExitedWith(status, 1)) << DescribeStatus(status);
    EXPECT_EQ(Output("program"),
              "wavecycle: the display went away; the run was ended as its window's close button "
              "ends it\n");
    EXPECT_EQ(KeyValues(ReadConfig()), values);
}

INSTANTIATE_TEST_SUITE_P(Program, DisplayLost, ::testing::Values(SIGKILL, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGKILL ? "Killed" : "Terminated";
                         });

}  // namespace
}  // namespace e2e
