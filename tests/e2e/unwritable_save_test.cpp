// A save that cannot be written: the program ends with 1, says so in one line on
// standard error, and the old file stays as it was. File modes do not stop root, so as root
// the program runs as a user id that owns nothing, with a copy of the program it can reach and
// a config folder it may read but not write.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "chart_layout.h"
#include "program_test.h"
#include "registry_text.h"

namespace e2e {
namespace {

// A user and group id that no account has.
uid_t UnusedId() {
    for (uid_t id = 54321; id < 64000; ++id) {
        if (getpwuid(id) == nullptr && getgrgid(static_cast<gid_t>(id)) == nullptr) {
            return id;
        }
    }
    return 0;
}

std::string FindProgram(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        const std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return "";
}

// Gives the folder its mode back, so that the test's folder can be removed.
struct ModeBack {
    std::string path;
    mode_t mode;
    ~ModeBack() { chmod(path.c_str(), mode); }
};

using UnwritableSave = ProgramTest;

TEST_F(UnwritableSave, SaysSoInOneLineEndsWithOneAndKeepsTheOldFile) {
    const std::string old = "; the previous run's dates\n" + FileWith(FirstStartValues());
    WriteConfig(old);
    std::vector<std::string> argv;
    ModeBack modeBack{ConfigDir(), 0700};
    if (geteuid() == 0) {
        const std::string setpriv = FindProgram("setpriv");
        ASSERT_NE(setpriv, "") << "setpriv (Debian package util-linux) is missing";
        const uid_t id = UnusedId();
        ASSERT_NE(id, 0u) << "no unused user id";
        const std::string program = Dir() + "/bin/wavecycle";
        ASSERT_EQ(mkdir((Dir() + "/bin").c_str(), 0755), 0);
        std::error_code error;
        ASSERT_TRUE(std::filesystem::copy_file(WAVECYCLE_PROGRAM, program, error))
            << error.message();
        // Readable and enterable by that user; only its runtime folder and home are its own.
        for (const std::string& path : {Dir(), Dir() + "/config", ConfigDir(), program}) {
            ASSERT_EQ(chmod(path.c_str(), 0755), 0) << path;
        }
        ASSERT_EQ(chmod(ConfigFile().c_str(), 0644), 0);
        for (const char* own : {"/runtime", "/home"}) {
            ASSERT_EQ(chown((Dir() + own).c_str(), id, static_cast<gid_t>(id)), 0) << own;
        }
        const std::string ids = std::to_string(id);
        argv = {setpriv, "--reuid=" + ids, "--regid=" + ids, "--clear-groups", program};
    } else {
        ASSERT_EQ(chmod(ConfigDir().c_str(), 0555), 0);
        if (access(ConfigDir().c_str(), W_OK) == 0) {
            GTEST_SKIP() << "this file system lets " << ConfigDir()
                         << " be written whatever its mode says";
        }
    }

    ASSERT_TRUE(StartProgram(Environment(), argv));
    // A changed value, so that there is something to write.
    const ChartLayout layout = LayoutFor(true, false, true);
    Picture last;
    EXPECT_TRUE(TapUntil(
        10, 292, [&](const Picture& p) { return StripsAt(p, layout); }, &last))
        << last.Describe({0, 120, 4, 300});
    ASSERT_TRUE(Tap(kExitX, kExitY));
    int status = 0;
    ASSERT_TRUE(WaitForExit(&status));
    EXPECT_TRUE(ExitedWith(status, 1)) << DescribeStatus(status);

    const std::string said = Output("program");
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_TRUE(said.ends_with("\n")) << said;
    EXPECT_NE(said.find(ConfigFile()), std::string::npos) << said;
    EXPECT_EQ(ReadConfig(), old);
}

}  // namespace
}  // namespace e2e
