// The platform's main(): the instance, the command line and the signals reach the program.
#include <csignal>

#include "child_process.h"
#include "device_fixture.h"

namespace platform_test {
namespace {

TEST(StartUpTest, SignalsAskTheForegroundWindowToClose) {
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        ChildProcess program(WAVECYCLE_SIGNAL_PROGRAM, {"one", "two words"}, {"WAVECYCLE_HOST=headless"});
        ASSERT_EQ(program.ReadLine(), "READY icon=1 previous=0 show=5 args=one \"two words\"") << signalNumber;
        ASSERT_EQ(kill(program.Pid(), signalNumber), 0);
        EXPECT_EQ(program.ReadLine(), "CLOSE") << signalNumber;
        EXPECT_EQ(program.Wait(), 0) << signalNumber;  // an orderly end, not death by the signal
    }
}

}  // namespace
}  // namespace platform_test
