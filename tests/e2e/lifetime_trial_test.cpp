// The program's life at its edges, a few dozen times each (bench/lifetime_trials.sh tries them
// hundreds of times): a changed date survives a logout (SIGTERM, then the X server killed a
// random moment later) and a quick restart (SIGTERM, then a new start a random moment later,
// which runs as the one copy with the saved dates); a display killed just after the start ends
// the program in one line of its own; a stopped copy is named, never joined by a second one.
#include <signal.h>

#include <random>
#include <thread>

#include "chart_layout.h"
#include "program_test.h"
#include "registry_text.h"

namespace e2e {
namespace {

constexpr int kRuns = 12;

// How long an ending may take before it counts as a hang: a sanitized program under the suite's
// parallel load starts and ends several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::chrono::seconds kEnding{30};
#else
constexpr std::chrono::seconds kEnding{10};
#endif

std::chrono::milliseconds RandomDelay(int upTo) {
    static std::mt19937 random(std::random_device{}());
    return std::chrono::milliseconds(std::uniform_int_distribution<int>(0, upTo)(random));
}

// Neither Xlib's own lines nor anything else but the program's one line, if any.
bool NoXlibLines(const std::string& err) {
    return err.find("Xlib") == std::string::npos && err.find("XIO") == std::string::npos &&
           err.find("X connection") == std::string::npos;
}

class Lifetime : public ProgramTest, public ::testing::WithParamInterface<int> {
  protected:
    // The program started with 3/4/1980 stored, and its chart date moved to the 4th by a key.
    void StartAndChangeTheDate() {
        auto values = FirstStartValues();
        values["Day_0"] = "3/4/1980";
        WriteConfig(FileWith(values));
        ASSERT_TRUE(StartProgram());
        ASSERT_TRUE(xtest::Xdotool("windowfocus " + std::to_string(Window()) + " key Right"));
        Picture last;
        ASSERT_TRUE(WaitForPicture(
            [](const Picture& p) { return MarksDay(p, LayoutFor(true, true, false), 4); }, &last));
    }
    std::string StoredChartDate() { return KeyValues(ReadConfig())["Day_0"]; }
};

TEST_P(Lifetime, ALogoutSavesTheChangedDate) {
    StartAndChangeTheDate();
    ASSERT_TRUE(Program()->Signal(SIGTERM));
    std::this_thread::sleep_for(RandomDelay(300));
    ASSERT_TRUE(KillServer(SIGKILL));
    int status = 0;
    ASSERT_TRUE(WaitForExit(&status, kEnding)) << "hangs";
    EXPECT_TRUE(ExitedWith(status, 1) || ExitedWithZero(status)) << DescribeStatus(status);
    EXPECT_TRUE(NoXlibLines(Output("program"))) << Output("program");
    EXPECT_EQ(StoredChartDate(), "4/4/1980");
}

TEST_P(Lifetime, ADisplayKilledAtTheStartEndsTheProgramInItsOwnWords) {
    auto values = FirstStartValues();
    values["Day_0"] = "3/4/1980";
    WriteConfig(FileWith(values));
    auto program = Launch("program", Environment());
    ASSERT_NE(program, nullptr);
    std::this_thread::sleep_for(RandomDelay(150));
    ASSERT_TRUE(KillServer(SIGKILL));
    const auto status = program->WaitForExit(kEnding);
    ASSERT_TRUE(status.has_value()) << "hangs";
    EXPECT_TRUE(ExitedWith(*status, 1)) << DescribeStatus(*status);
    EXPECT_TRUE(NoXlibLines(Output("program"))) << Output("program");
    EXPECT_EQ(StoredChartDate(), "3/4/1980");
}

TEST_P(Lifetime, AQuickRestartShowsTheSavedDate) {
    StartAndChangeTheDate();
    ASSERT_TRUE(Program()->Signal(SIGTERM));
    std::this_thread::sleep_for(RandomDelay(300));
    auto next = Launch("next", Environment());
    ASSERT_NE(next, nullptr);
    int status = 0;
    ASSERT_TRUE(WaitForExit(&status, kEnding));
    EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status);
    // The new start runs as the one copy, with the date the old one saved.
    unsigned long window = Client().FindWindow("Wavecycle", 10s);
    ASSERT_NE(window, 0u) << "no new copy: " << Output("next");
    ASSERT_TRUE(next->Running()) << Output("next");
    ASSERT_TRUE(next->Signal(SIGTERM));
    const auto ended = next->WaitForExit(kEnding);
    ASSERT_TRUE(ended.has_value());
    EXPECT_TRUE(ExitedWithZero(*ended)) << DescribeStatus(*ended) << Output("next");
    EXPECT_EQ(StoredChartDate(), "4/4/1980");
}

INSTANTIATE_TEST_SUITE_P(Trial, Lifetime, ::testing::Range(0, kRuns));

// A stopped copy takes a connection and never answers: the new start names it, ends with 1 and
// opens no window beside it.
using StoppedCopy = ProgramTest;

TEST_F(StoppedCopy, IsNamedNotJoined) {
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(Program()->Signal(SIGSTOP));
    auto next = Launch("next", Environment());
    ASSERT_NE(next, nullptr);
    const auto ended = next->WaitForExit(15s);
    Program()->Signal(SIGCONT);
    ASSERT_TRUE(ended.has_value()) << "the second start waits for ever";
    EXPECT_TRUE(ExitedWith(*ended, 1)) << DescribeStatus(*ended);
    EXPECT_EQ(Output("next"), "wavecycle: another copy (pid " + std::to_string(Program()->Pid()) +
                                  ") is running but does not answer (is it stopped?); not "
                                  "starting a second one beside it\n");
}

}  // namespace
}  // namespace e2e
