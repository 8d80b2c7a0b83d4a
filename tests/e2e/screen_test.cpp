// Screens the window must meet: one too small for the scale asked for, where the program says
// so in a line and opens at the largest factor that fits, and a 30-bit one, which SDL's window
// surface cannot draw in, where it ends with the "Error" message, one line naming the cause and
// status 1 rather than a window black for ever.
#include <algorithm>

#include "program_test.h"

namespace e2e {
namespace {

class SmallScreen : public ProgramTest {
  protected:
    std::string Screen() const override { return "1024x768x24"; }
};

// 4 would make a 960 x 1280 window; 768 rows fit 2 (StartProgram checks 480 x 640 and a frame).
TEST_F(SmallScreen, AScaleTooLargeIsRefusedInALineAndTheFittedOneUsed) {
    auto env = Environment();
    env["WAVECYCLE_SCALE"] = "4";
    ASSERT_TRUE(StartProgram(env));
    EXPECT_EQ(Output("program"),
              "wavecycle: WAVECYCLE_SCALE=4 makes a 960 x 1280 window, larger than the screen; "
              "using 2, the largest that fits.\n");
}

class DeepScreen : public ProgramTest {
  protected:
    std::string Screen() const override { return "1024x768x30"; }
};

TEST_F(DeepScreen, EndsWithTheErrorMessageTheCauseAndOne) {
    auto program = Launch("program", Environment());
    ASSERT_NE(program, nullptr);
    const auto status = program->WaitForExit(kLongWait);
    ASSERT_TRUE(status.has_value()) << "the program runs on at a screen it cannot draw on";
    EXPECT_TRUE(ExitedWith(*status, 1)) << DescribeStatus(*status);
    const std::string output = Output("program");
    const std::string start =
        "Error: Could not open display.\n"
        "Error code=0xc8660100.\n"
        "wavecycle: the display answered, but the window cannot be drawn on it (its screen is "
        "30 bits deep, which SDL's window surface cannot draw in: ";
    const std::string end =
        "); use another display or set WAVECYCLE_HOST=headless for a picture without a window\n";
    EXPECT_TRUE(output.starts_with(start) && output.ends_with(end) &&
                std::count(output.begin(), output.end(), '\n') == 3)
        << output;
}

}  // namespace
}  // namespace e2e
