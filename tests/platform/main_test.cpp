// The platform's main(): the instance, the show command and the signals reach the program; the
// command line it hands on is empty (main answers or refuses every argument itself).
#include <csignal>

#include "child_process.h"
#include "device_fixture.h"

namespace platform_test {
namespace {

TEST(StartUpTest, SignalsAskTheForegroundWindowToClose) {
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        ChildProcess program(WAVECYCLE_SIGNAL_PROGRAM, {}, {"WAVECYCLE_HOST=headless"});
        ASSERT_EQ(program.ReadLine(), "READY icon=1 previous=0 show=5 args=") << signalNumber;
        ASSERT_EQ(kill(program.Pid(), signalNumber), 0);
        EXPECT_EQ(program.ReadLine(), "CLOSE") << signalNumber;
        EXPECT_EQ(program.Wait(), 0) << signalNumber;  // an orderly end, not death by the signal
    }
}

// The start-up blocks the close signals for its own watcher thread; a child forked later must
// not inherit that, or SIGTERM could never end it.
TEST(StartUpTest, ForkedChildTakesTheCloseSignalsItself) {
    ChildProcess program(WAVECYCLE_SIGNAL_PROGRAM, {},
                         {"WAVECYCLE_HOST=headless", "SIGNAL_PROGRAM_FORK=1"});
    ASSERT_EQ(program.ReadLine(), "READY icon=1 previous=0 show=5 args=");
    const std::string forked = program.ReadLine();
    ASSERT_EQ(forked.rfind("FORKED ", 0), 0u) << forked;
    const pid_t child = static_cast<pid_t>(std::stol(forked.substr(7)));
    ASSERT_GT(child, 0);
    const std::string blocked = StatusField(child, "SigBlk");
    ASSERT_FALSE(blocked.empty());
    const unsigned long long closeSignals =
        (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1)) | (1ull << (SIGHUP - 1));
    EXPECT_EQ(std::stoull(blocked, nullptr, 16) & closeSignals, 0u) << "SigBlk " << blocked;
    ASSERT_EQ(kill(child, SIGTERM), 0);
    // Not reaped by the program, so a child that ended stays as a zombie until the program does.
    EXPECT_TRUE(Eventually([&] {
        const std::string state = StatusField(child, "State");
        return state.empty() || state == "Z";
    }));
    kill(child, SIGKILL);  // whatever the outcome, nothing stays behind

    ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
    EXPECT_EQ(program.ReadLine(), "CLOSE");
    EXPECT_EQ(program.Wait(), 0);
}

}  // namespace
}  // namespace platform_test
