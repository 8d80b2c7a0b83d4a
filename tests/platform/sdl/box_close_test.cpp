// A close signal while a program on the platform's main() shows an error box: the box goes,
// the program ends in order, and nothing it started has the close signals blocked.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../child_process.h"
#include "x_display.h"

namespace {

using namespace std::chrono_literals;
using platform_test::ChildProcess;
using platform_test::StatusField;

// Every process descended from `root`, found through the parent links in /proc.
std::vector<pid_t> Descendants(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> links;  // (pid, parent)
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0)
                continue;
            const std::string parent = StatusField(pid, "PPid");
            if (!parent.empty())
                links.emplace_back(pid, static_cast<pid_t>(std::stol(parent)));
        }
        closedir(proc);
    }
    std::vector<pid_t> found{root};
    for (std::size_t i = 0; i < found.size(); ++i) {
        for (const auto& [pid, parent] : links) {
            if (parent == found[i])
                found.push_back(pid);
        }
    }
    found.erase(found.begin());
    return found;
}

bool Gone(pid_t pid) {
    const std::string state = StatusField(pid, "State");
    return state.empty() || state == "Z";
}

TEST(BoxCloseTest, SigtermEndsTheBoxAndTheProgramInOrder) {
    if (!xtest::OnPath("Xvfb"))
        GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb; scripts/setup installs it)";
    std::string error;
    std::unique_ptr<xtest::Xvfb> server = xtest::Xvfb::Start(&error);
    ASSERT_NE(server, nullptr) << error;
    xtest::Client client(server->Display());
    ASSERT_TRUE(client.Connected());

    // ThreadSanitizer would sleep a second at exit on purpose; that is not the program's time.
    const char* tsan = std::getenv("TSAN_OPTIONS");
    const std::string tsanOptions =
        "TSAN_OPTIONS=" + std::string(tsan != nullptr ? tsan : "") + ":atexit_sleep_ms=0";
    ChildProcess program(WAVECYCLE_BOX_PROGRAM, {},
                         {"DISPLAY=" + server->Display(), "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11",
                          "WAVECYCLE_HOST=sdl", tsanOptions});
    ASSERT_EQ(program.ReadLine(), "READY");
    const unsigned long box = client.FindWindow("Error", 10s);
    ASSERT_NE(box, 0u) << "the box did not appear";

    const std::vector<pid_t> started = Descendants(program.Pid());
    EXPECT_FALSE(started.empty()) << "no process shows the box";
    for (pid_t pid : started) {
        EXPECT_EQ(StatusField(pid, "SigBlk"), "0000000000000000") << "process " << pid;
    }

    ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
    const auto signalled = std::chrono::steady_clock::now();
    EXPECT_EQ(program.ReadLine(1s), "RETURNED");
    EXPECT_EQ(program.ReadLine(1s), "DESTROYED");
    const auto left = 1s - (std::chrono::steady_clock::now() - signalled);
    EXPECT_EQ(program.Wait(std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::max<std::chrono::steady_clock::duration>(left, 0s))),
              0)
        << "not ended in order within a second of SIGTERM";

    // The box went with it; no process of the box outlives the program.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (client.Exists(box) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(client.Exists(box));
    for (pid_t pid : started) {
        EXPECT_TRUE(Gone(pid)) << "process " << pid << " outlived the program";
        kill(pid, SIGKILL);  // whatever the outcome, no box stays behind
    }
}

}  // namespace
