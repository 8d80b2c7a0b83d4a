// No display at all: the program says "Error" on standard error, ends with 0 without hanging,
// and a store that held all eight values stays as it was.
#include <sys/stat.h>

#include "program_test.h"
#include "registry_text.h"

namespace e2e {
namespace {

enum class Missing { Unset, Unanswered };

class NoDisplay : public ProgramTest, public ::testing::WithParamInterface<Missing> {
  protected:
    bool WantsDisplay() const override { return false; }
};

// A display number with neither a socket nor a lock file: nobody answers there.
std::string UnusedDisplay() {
    for (int n = 4000; n < 5000; ++n) {
        struct stat info;
        const std::string number = std::to_string(n);
        if (stat(("/tmp/.X11-unix/X" + number).c_str(), &info) != 0 &&
            stat(("/tmp/.X" + number + "-lock").c_str(), &info) != 0) {
            return ":" + number;
        }
    }
    return "";
}

TEST_P(NoDisplay, SaysErrorEndsWithZeroAndKeepsTheStore) {
    auto values = FirstStartValues();
    values["Day_2"] = "29/2/1980";
    values["disp_2"] = "1";
    const std::string stored = FileWith(values);
    WriteConfig(stored);
    auto env = Environment();
    if (GetParam() == Missing::Unanswered) {
        env["DISPLAY"] = UnusedDisplay();
        ASSERT_NE(env["DISPLAY"], "");
    }
    auto program = Launch("program", env);
    ASSERT_NE(program, nullptr);
    const auto status = program->WaitForExit(kLongWait);
    ASSERT_TRUE(status.has_value()) << "the program hangs without a display";
    EXPECT_TRUE(ExitedWithZero(*status)) << DescribeStatus(*status);
    EXPECT_NE(Output("program").find("Error"), std::string::npos) << Output("program");
    EXPECT_EQ(ReadConfig(), stored);
}

INSTANTIATE_TEST_SUITE_P(Program, NoDisplay, ::testing::Values(Missing::Unset, Missing::Unanswered),
                         [](const ::testing::TestParamInfo<Missing>& info) {
                             return info.param == Missing::Unset ? "Unset" : "Unanswered";
                         });

}  // namespace
}  // namespace e2e
