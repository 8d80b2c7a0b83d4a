// The two options the program answers without a window, and every other argument refused in
// one line that names it. Run with no display at all: a program that went on to open its
// window would say "Error" and end with 1 instead.
#include "program_test.h"

namespace e2e {
namespace {

class CommandLine : public ProgramTest {
  protected:
    bool WantsDisplay() const override { return false; }

    // Runs the program (or another, under its own name) with these arguments; its exit status,
    // or a failure when it hangs.
    bool Run(const std::vector<std::string>& arguments, int* status,
             const std::string& name = "program", const char* path = WAVECYCLE_PROGRAM) {
        std::vector<std::string> argv = {path};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto program = Launch(name, Environment(), argv);
        if (!program) {
            return false;
        }
        const auto ended = program->WaitForExit(kLongWait);
        if (!ended) {
            ADD_FAILURE() << "the program still runs";
            return false;
        }
        *status = *ended;
        return true;
    }
};

TEST_F(CommandLine, HelpListsTheEnvironmentAndEndsWithZero) {
    for (const char* option : {"--help", "-h"}) {
        int status = 0;
        ASSERT_TRUE(Run({option}, &status));
        EXPECT_TRUE(ExitedWithZero(status)) << option << ": " << DescribeStatus(status);
        const std::string usage = Output("program", "out");
        EXPECT_TRUE(usage.starts_with("Usage: wavecycle [--help | --version]\n")) << usage;
        for (const char* variable : {"WAVECYCLE_HOST", "WAVECYCLE_SNAPSHOT", "WAVECYCLE_SCALE",
                                     "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                     "XDG_CONFIG_HOME", "HOME", "XDG_RUNTIME_DIR", "TZ"}) {
            EXPECT_NE(usage.find("  " + std::string(variable) + " "), std::string::npos)
                << variable;
        }
        EXPECT_EQ(Output("program"), "") << option;
    }
}

TEST_F(CommandLine, VersionIsTheBuildsAndEndsWithZero) {
    int status = 0;
    ASSERT_TRUE(Run({"--version"}, &status));
    EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status);
    EXPECT_EQ(Output("program", "out"), "wavecycle " WAVECYCLE_VERSION "\n");
    EXPECT_EQ(Output("program"), "");
}

TEST_F(CommandLine, AnyOtherArgumentIsNamedInOneLineWithTwo) {
    struct Case {
        std::vector<std::string> arguments;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "\"--bogus\""},
        {{"--help", "extra"}, "\"extra\""},  // an option does not excuse the rest
        {{""}, "\"\""},
        {{"two\nlines"}, "\"two\\nlines\""},
        {{"tab\tbell\a\x7f"}, "\"tab\\tbell\\x07\\x7f\""},
        {{"quote\" back\\"}, "\"quote\\\" back\\\\\""},
        {{"caf\xc3\xa9"}, "\"caf\xc3\xa9\""},                   // UTF-8 as it is
        {{"c1\xc2\x9b bad\xff"}, "\"c1\\xc2\\x9b bad\\xff\""},  // a C1 control and no UTF-8
    };
    for (const Case& c : cases) {
        int status = 0;
        ASSERT_TRUE(Run(c.arguments, &status));
        EXPECT_TRUE(ExitedWith(status, 2)) << c.shown << ": " << DescribeStatus(status);
        EXPECT_EQ(Output("program"), "wavecycle: " + c.shown +
                                         " is not an argument it takes (see wavecycle --help)\n");
        EXPECT_EQ(Output("program", "out"), "") << c.shown;
    }
}

// The report refuses an argument in the chart's words, and both show it alike: a quote or a
// line break in it cannot end the quotes or the line early.
TEST_F(CommandLine, BothProgramsShowARefusedArgumentAlike) {
    struct Case {
        std::string argument;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"x\xff\"q", "\"x\\xff\\\"q\""},
        {"two\nlines\r", "\"two\\nlines\\r\""},
        {"esc\x1b[2J\a", "\"esc\\x1b[2J\\x07\""},
        {"c1\xc2\x9b cut\xe2\x82", "\"c1\\xc2\\x9b cut\\xe2\\x82\""},
        {"over\xc1\x9c", "\"over\\xc1\\x9c\""},  // an overlong backslash is none
        {"caf\xc3\xa9 \xe5\xb1\xb1 \xf0\x9f\x99\x82",
         "\"caf\xc3\xa9 \xe5\xb1\xb1 \xf0\x9f\x99\x82\""},
    };
    struct Program {
        std::string name;
        const char* path;
    };
    const Program programs[] = {{"wavecycle", WAVECYCLE_PROGRAM},
                                {"wavecycle-report", WAVECYCLE_REPORT_PROGRAM}};
    for (const Case& c : cases) {
        for (const Program& program : programs) {
            int status = 0;
            ASSERT_TRUE(Run({c.argument}, &status, program.name, program.path));
            EXPECT_TRUE(ExitedWith(status, 2)) << program.name << " " << c.shown;
            EXPECT_EQ(Output(program.name), program.name + ": " + c.shown +
                                                " is not an argument it takes (see " +
                                                program.name + " --help)\n");
        }
    }
}

}  // namespace
}  // namespace e2e
