// Fifteen starts in the same instant, headless and in a window, a few rounds: exactly one
// runs; every other one raised it, said so and ended with 0; once all have ended, nothing of
// theirs (socket, start lock, folder) is left in the runtime folder. And a runtime folder whose
// path is too long for a socket turns the check off with one line, not in silence.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "program_test.h"

namespace e2e {
namespace {

enum class Where { Headless, Window };

class ManyStarts : public ProgramTest, public ::testing::WithParamInterface<Where> {
  protected:
    bool WantsDisplay() const override { return GetParam() == Where::Window; }
};

constexpr int kStarts = 15;
constexpr int kRounds = 3;

// Names in a folder, "." and ".." left out.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    return names;
}

// Everything below the folder, as paths relative to it (others' files, a session bus's, do
// not count).
std::string Leftovers(const std::string& runtime) {
    const std::string folder = runtime + "/wavecycle";
    if (Entries(runtime).empty() || access(folder.c_str(), F_OK) != 0) {
        return {};
    }
    std::string found = "wavecycle/ ";
    for (const std::string& name : Entries(folder)) {
        found += name + " ";
        for (const std::string& inner : Entries(folder + "/" + name)) {
            found += name + "/" + inner + " ";
        }
    }
    return found;
}

TEST_P(ManyStarts, ExactlyOneRunsAndTheOthersRaiseIt) {
    auto env = Environment();
    if (GetParam() == Where::Headless) {
        env["WAVECYCLE_HOST"] = "headless";
    }
    const std::string runtime = env["XDG_RUNTIME_DIR"];
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::unique_ptr<Child>> starts;
        std::vector<std::string> names;
        for (int i = 0; i < kStarts; ++i) {
            names.push_back("start-" + std::to_string(round) + "-" + std::to_string(i));
            starts.push_back(Launch(names.back(), env));
            ASSERT_NE(starts.back(), nullptr);
        }
        // All but one end; the one left runs on.
        std::vector<std::optional<int>> status(kStarts);
        const auto deadline = std::chrono::steady_clock::now() + kLongWait;
        int ended = 0;
        while (ended < kStarts - 1 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            ended = 0;
            for (int i = 0; i < kStarts; ++i) {
                if (!status[i]) {
                    status[i] = starts[i]->WaitForExit(0ms);
                }
                ended += status[i] ? 1 : 0;
            }
        }
        // A second copy that still ran would have ended by now if it were going to.
        std::this_thread::sleep_for(300ms);
        int running = 0;
        int survivor = -1;
        for (int i = 0; i < kStarts; ++i) {
            if (!status[i]) {
                status[i] = starts[i]->WaitForExit(0ms);
            }
            if (!status[i]) {
                ++running;
                survivor = i;
                continue;
            }
            EXPECT_TRUE(ExitedWithZero(*status[i]))
                << "round " << round << ", " << names[i] << ": " << DescribeStatus(*status[i]);
            EXPECT_EQ(Output(names[i]),
                      "wavecycle: already running; its window was brought to the front\n")
                << "round " << round << ", " << names[i];
        }
        ASSERT_EQ(running, 1) << "round " << round << ": copies running";
        if (GetParam() == Where::Window) {
            EXPECT_NE(Client().FindWindow("Wavecycle", kLongWait), 0u) << "round " << round;
        }
        ASSERT_TRUE(starts[survivor]->Signal(SIGTERM));
        const auto last = starts[survivor]->WaitForExit(kLongWait);
        ASSERT_TRUE(last.has_value()) << "round " << round << ": the copy that ran goes on";
        EXPECT_TRUE(ExitedWithZero(*last)) << DescribeStatus(*last);
        EXPECT_EQ(Output(names[survivor]), "") << "round " << round;
        EXPECT_EQ(Leftovers(runtime), "") << "round " << round << ", in " << runtime;
    }
}

class LongRuntimePath : public ProgramTest {
  protected:
    bool WantsDisplay() const override { return false; }
};

// The lock still keeps one copy; only the call to the front cannot be made, and both say so.
TEST_F(LongRuntimePath, SaysSoAndStillRunsOneCopy) {
    auto env = Environment();
    env["WAVECYCLE_HOST"] = "headless";
    // A socket's path holds 107 bytes; the folder alone takes more.
    const std::string runtime = env["XDG_RUNTIME_DIR"] + "/" + std::string(100, 'r');
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    env["XDG_RUNTIME_DIR"] = runtime;
    auto program = Launch("program", env);
    ASSERT_NE(program, nullptr);
    const std::string said = "wavecycle: the runtime folder " + runtime +
                             "/wavecycle is too long a path for the single-instance check's "
                             "socket; a second start cannot bring this window forward\n";
    const auto deadline = std::chrono::steady_clock::now() + kLongWait;
    while (Output("program") != said && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(Output("program"), said);
    EXPECT_TRUE(program->Running()) << "the program did not go on without the socket";
    auto second = Launch("second", env);
    ASSERT_NE(second, nullptr);
    const auto refused = second->WaitForExit(kLongWait);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(ExitedWith(*refused, 1)) << DescribeStatus(*refused);
    EXPECT_EQ(Output("second"), "wavecycle: another copy (pid " + std::to_string(program->Pid()) +
                                    ") is running; the runtime folder " + runtime +
                                    "/wavecycle is too long a path for a socket to ask its "
                                    "window to the front\n");
    ASSERT_TRUE(program->Signal(SIGTERM));
    const auto status = program->WaitForExit(kLongWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(ExitedWithZero(*status)) << DescribeStatus(*status);
    EXPECT_EQ(Output("program"), said);
    EXPECT_EQ(Leftovers(runtime), "");
}

INSTANTIATE_TEST_SUITE_P(Program, ManyStarts, ::testing::Values(Where::Headless, Where::Window),
                         [](const ::testing::TestParamInfo<Where>& info) {
                             return info.param == Where::Headless ? "Headless" : "Window";
                         });

}  // namespace
}  // namespace e2e
