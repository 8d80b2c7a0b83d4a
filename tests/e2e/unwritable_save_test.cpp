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
#include <map>
#include <string>
#include <vector>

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

// Sanitizer options with the suppressions file they name copied into `dir`: the file sits in
// the clone, which may be in a folder that only root can enter (a root user's /root).
bool SuppressionsCopiedTo(const std::string& dir, std::string* options) {
    std::string moved;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(options->find(':', start), options->size());
        std::string item = options->substr(start, end - start);
        const std::string key = "suppressions=";
        if (item.starts_with(key)) {
            const std::filesystem::path from = item.substr(key.size());
            const std::string to = dir + "/" + from.filename().string();
            std::error_code error;
            if (!std::filesystem::copy_file(from, to, error) || chmod(to.c_str(), 0644) != 0) {
                return false;
            }
            item = key + to;
        }
        moved += (start == 0 ? "" : ":") + item;
        if (end == options->size()) {
            break;
        }
        start = end + 1;
    }
    *options = moved;
    return true;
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
    std::map<std::string, std::string> env = Environment();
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
        if (auto lsan = env.find("LSAN_OPTIONS"); lsan != env.end()) {
            ASSERT_TRUE(SuppressionsCopiedTo(Dir() + "/bin", &lsan->second)) << lsan->second;
        }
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

    ASSERT_TRUE(StartProgram(env, argv));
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
