// The X server goes away under the window (killed, or the session's end): the run ends in
// order, so the program's dates reach the store even though the file was replaced behind it,
// and the program says so in one line and ends with 1, within a few seconds.
#include <signal.h>

#include "program_test.h"
#include "registry_text.h"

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

INSTANTIATE_TEST_SUITE_P(Program, DisplayLost, ::testing::Values(SIGKILL, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == SIGKILL ? "Killed" : "Terminated";
                         });

}  // namespace
}  // namespace e2e
