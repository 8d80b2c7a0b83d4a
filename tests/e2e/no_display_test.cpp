// No display at all: the program says "Error" and what to do on standard error, and nothing
// else (no library's complaint), ends with 1 without hanging, and a store that held all eight
// values stays as it was.
#include <sys/stat.h>

#include "program_test.h"
#include "registry_text.h"

namespace e2e {
namespace {

// Unset: no DISPLAY. Unanswered: a DISPLAY nobody serves. NoRuntimeFolder: no DISPLAY and no
// XDG_RUNTIME_DIR either, where a Wayland probe would complain of the latter.
enum class Missing { Unset, Unanswered, NoRuntimeFolder };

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

TEST_P(NoDisplay, SaysErrorAndWhatToDoEndsWithOneAndKeepsTheStore) {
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
    if (GetParam() == Missing::NoRuntimeFolder) {
        env.erase("XDG_RUNTIME_DIR");
    }
    auto program = Launch("program", env);
    ASSERT_NE(program, nullptr);
    const auto status = program->WaitForExit(kLongWait);
    ASSERT_TRUE(status.has_value()) << "the program hangs without a display";
    EXPECT_TRUE(ExitedWith(*status, 1)) << DescribeStatus(*status);
    const std::string advice = GetParam() == Missing::Unanswered
                                   ? "(DISPLAY=" + env["DISPLAY"] + " does not answer)"
                                   : std::string("(DISPLAY is not set)");
    EXPECT_EQ(Output("program"),
              "Error: Could not open display.\n"
              "Error code=0xc8660100.\n"
              "wavecycle: no display to open the window on " +
                  advice +
                  "; start it from a desktop session, set DISPLAY, or set "
                  "WAVECYCLE_HOST=headless for a picture without a window\n");
    EXPECT_EQ(ReadConfig(), stored);
}

INSTANTIATE_TEST_SUITE_P(Program, NoDisplay,
                         ::testing::Values(Missing::Unset, Missing::Unanswered,
                                           Missing::NoRuntimeFolder),
                         [](const ::testing::TestParamInfo<Missing>& info) {
                             switch (info.param) {
                                 case Missing::Unset:
                                     return "Unset";
                                 case Missing::Unanswered:
                                     return "Unanswered";
                                 case Missing::NoRuntimeFolder:
                                     return "NoRuntimeFolder";
                             }
                             return "";
                         });

}  // namespace
}  // namespace e2e
