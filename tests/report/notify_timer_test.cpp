// --reminders on|off|status: the drop-in that holds the user's time, the lines without a user
// manager (with the commands to do it by hand), and a real `systemd --user` where one can start.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "report/notify_timer.h"
#include "report_process.h"
#include "tests/platform/sdl/env_override.h"
#include "tests/support/wait_until.h"

namespace {

using report_test::RunReport;
namespace fs = std::filesystem;

// A file that is missing or can't be opened gives an empty string and no error, so a comparison
// with the expected drop-in text fails instead of throwing.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ClockTimes, TakenFromHoursAndMinutesAndWrittenWithTwoDigits) {
    struct Case {
        const char* text;
        std::optional<std::string> written;
    };
    // An empty optional marks text that must be refused. The hour may have one or two digits and
    // the minutes must have exactly two, so 7:05 passes while 7:5 and 007:05 do not; 23:59 is the
    // last time accepted.
    for (const Case& c : {Case{"7:05", "07:05"}, Case{"07:05", "07:05"}, Case{"0:00", "00:00"},
                          Case{"23:59", "23:59"}, Case{"24:00", {}}, Case{"12:60", {}},
                          Case{"7:5", {}}, Case{"007:05", {}}, Case{"7", {}}, Case{":30", {}},
                          Case{"7:05:00", {}}, Case{"-1:30", {}}, Case{"7:0x", {}}, Case{"", {}}}) {
        const std::optional<ClockTime> time = ParseClockTime(c.text);
        // This has to be fatal: it proves that both optionals are filled or both empty, so the
        // dereference of c.written below is valid whenever time holds a value.
        ASSERT_EQ(time.has_value(), c.written.has_value()) << c.text;
        if (time) {
            EXPECT_EQ(ClockText(*time), *c.written) << c.text;
        }
    }
}

TEST(ClockTimes, TheDropInClearsTheUnitsTimeAndSetsTheUsers) {
    // OnCalendar is a list setting in systemd: a drop-in adds to the unit's entries, and an empty
    // assignment resets them. Without the empty line first, the timer would fire at the unit's own
    // time as well as at the user's.
    EXPECT_EQ(TimerDropIn({7, 30}),
              "# Written by wavecycle-report --reminders on; --reminders off removes it.\n"
              "[Timer]\n"
              "OnCalendar=\n"
              "OnCalendar=*-*-* 07:30:00\n");
    // The reader must take back what the writer wrote. 23:05 also shows that a minute below ten
    // keeps its zero on the way through.
    const std::optional<ClockTime> back = DropInTime(TimerDropIn({23, 5}));
    ASSERT_TRUE(back);
    EXPECT_EQ(ClockText(*back), "23:05");
    // The resetting line alone holds no time, so the reader must return nothing and not take the
    // empty value for midnight.
    EXPECT_FALSE(DropInTime("[Timer]\nOnCalendar=\n"));
}

// A home, a configuration folder and a runtime folder of the test's own, and no session bus:
// set for the report this test runs, and put back afterwards.
class RemindersSwitchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the string must be writable, and
        // afterwards it holds the name of the folder created.
        std::string pattern = fs::temp_directory_path() / "wavecycle-switch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        fs::create_directories(m_dir / "runtime");
        // A runtime folder is meant to be open to its owner alone, mode 0700.
        fs::permissions(m_dir / "runtime", fs::perms::owner_all);
        m_env.Set("HOME", (m_dir / "home").c_str());
        m_env.Set("XDG_CONFIG_HOME", (m_dir / "home/.config").c_str());
        m_env.Set("XDG_DATA_HOME", (m_dir / "home/.local/share").c_str());
        m_env.Set("XDG_RUNTIME_DIR", (m_dir / "runtime").c_str());
        // An address inherited from the session that runs the tests could lead systemctl to that
        // session's manager, and the tests would then switch a real timer.
        m_env.Set("DBUS_SESSION_BUS_ADDRESS", nullptr);
        // systemd reads the .conf files of a folder named after the unit plus ".d", here below the
        // XDG_CONFIG_HOME set above; the two paths must change together.
        m_dropIn = m_dir / "home/.config/systemd/user/wavecycle-remind.timer.d/time.conf";
    }

    void TearDown() override {
        // The overload with an error code doesn't throw, so leftovers that can't be removed don't
        // fail a test.
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    fs::path m_dir;
    fs::path m_dropIn;
    xtest::EnvOverride m_env;
};

// rfind from position 0 can match only at the start, which makes it a prefix check. The first
// newline being the last character means exactly one line; an empty text would pass that
// comparison, since both sides become npos, but the prefix check refuses it.
void ExpectOneErrorLine(const report_test::Run& run, const std::string& words) {
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("wavecycle-report: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
}

TEST_F(RemindersSwitchTest, WithoutAUserManagerTheTimeIsKeptAndTheCommandsAreNamed) {
    // No bus and an empty runtime folder: systemctl --user reaches no manager.
    const auto on = RunReport({"--reminders", "on", "--at", "7:45"});
    ExpectOneErrorLine(on,
                       "systemctl --user daemon-reload && systemctl --user enable --now "
                       "wavecycle-remind.timer");
    EXPECT_NE(on.err.find("no systemd user manager"), std::string::npos) << on.err;
    // The switch failed with exit code 1, yet the drop-in is written, so the commands named in the
    // error line are enough to finish the work by hand.
    EXPECT_EQ(ReadText(m_dropIn), TimerDropIn({7, 45}));

    const auto status = RunReport({"--reminders", "status"});
    ExpectOneErrorLine(status, "their time is 07:45");

    const auto off = RunReport({"--reminders", "off"});
    ExpectOneErrorLine(off, "systemctl --user disable --now wavecycle-remind.timer");
    EXPECT_FALSE(fs::exists(m_dropIn));
    EXPECT_FALSE(fs::exists(m_dropIn.parent_path())) << "an empty folder of ours is removed";

    const auto again = RunReport({"--reminders", "status"});
    // With the drop-in gone the time told is no longer 07:45 but 09:00.
    ExpectOneErrorLine(again, "their time is 09:00");
}

TEST_F(RemindersSwitchTest, ABadSwitchOrTimeIsAUsageError) {
    // Besides malformed values, the cases cover combinations: --at belongs to "on" only, and the
    // switch can't be joined with --notify or --format.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--reminders", "yes"},
                                                {"--reminders", "on", "--at", "25:00"},
                                                {"--reminders", "off", "--at", "07:00"},
                                                {"--at", "07:00"},
                                                {"--reminders", "on", "--notify"},
                                                {"--reminders", "status", "--format", "csv"}}) {
        const auto run = RunReport(bad);
        // Exit code 2 tells wrong usage apart from the 1 given when no manager answers. Each case
        // has at least two words, so bad[1] exists.
        EXPECT_EQ(run.exitCode, 2) << bad[1];
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    EXPECT_FALSE(fs::exists(m_dropIn));
}

// The systemd --user of this machine, on the test's own folders; none when it cannot start.
class UserManager {
  public:
    explicit UserManager(const fs::path& runtime) : m_socket(runtime / "systemd/private") {
        for (const char* path : {"/usr/lib/systemd/systemd", "/lib/systemd/systemd"}) {
            if (fs::exists(path)) {
                m_program = path;
                break;
            }
        }
        if (m_program.empty()) {
            m_why = "systemd is not installed";
            return;
        }
        // A manager refuses to run where the system was not booted with systemd (a container):
        // there it runs in a mount namespace of its own, shown a /run/systemd/system folder.
        std::vector<std::string> words{m_program, "--user"};
        // This folder is the customary sign that systemd booted the machine.
        if (!fs::exists("/run/systemd/system")) {
            fs::create_directories(runtime.parent_path() / "booted/system");
            // The two words after the script become $0 and $1, so the paths reach the shell as
            // data and need no escaping. unshare and the shell's exec replace the process without
            // forking, so m_pid is the manager itself and signals reach it. Private propagation
            // keeps the bind mount out of the host's view.
            words = {"/usr/bin/unshare",
                     "--mount",
                     "--propagation",
                     "private",
                     "/bin/sh",
                     "-c",
                     "mount --bind \"$0\" /run/systemd && exec \"$1\" --user",
                     (runtime.parent_path() / "booted").string(),
                     m_program};
        }
        // The pointers lead into the strings of words, which must stay unchanged until the spawn;
        // the list ends in a null pointer, as exec requires.
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        // The child gets the current environment, so the fixture must have set its folders before
        // this object is built.
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
            m_why = "systemd --user did not start";
            return;
        }
        // The socket appearing means the manager is ready. The wait also ends when the child
        // exits, which saves the full ten seconds where it can't run; the socket is therefore
        // looked for again below.
        test_support::WaitUntil(
            [&] { return fs::exists(m_socket) || waitpid(m_pid, &m_status, WNOHANG) == m_pid; },
            std::chrono::seconds(10));
        if (!fs::exists(m_socket)) {
            m_why =
                "systemd --user cannot run here (no manager socket at " + m_socket.string() + ")";
        }
    }
    // waitpid gives 0 only for a child still running. If the constructor's wait has already reaped
    // it, the call gives -1 and no signal is sent to a number that may belong to another process.
    // A manager that ignores SIGTERM for ten seconds is killed, then reaped by a blocking wait.
    ~UserManager() {
        if (m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == 0) {
            kill(m_pid, SIGTERM);
            if (!test_support::WaitUntil(
                    [&] { return waitpid(m_pid, &m_status, WNOHANG) == m_pid; },
                    std::chrono::seconds(10))) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &m_status, 0);
            }
        }
    }
    // A copy would stop and reap the same child a second time.
    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;

    // Empty when it runs.
    const std::string& Why() const { return m_why; }

  private:
    fs::path m_socket;
    std::string m_program;
    pid_t m_pid = -1;
    int m_status = 0;
    std::string m_why;
};

// systemctl's answer on the test's manager.
std::string Systemctl(const std::vector<std::string>& args) {
    // The words are joined with spaces and go through a shell unquoted, so pass only plain words.
    std::string command = "systemctl --user --no-pager";
    for (const std::string& a : args) {
        command += " " + a;
    }
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[512];
        while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) {
            out += chunk;
        }
        // The exit status is dropped because is-active also exits with a failure for a timer that
        // is merely inactive; the tests compare the printed word.
        pclose(pipe);
    }
    return out;
}

TEST_F(RemindersSwitchTest, ARealUserManagerSwitchesTheTimerAtTheUsersTime) {
    // The units as a ~/.local install puts them, the service doing nothing.
    const fs::path units = m_dir / "home/.local/share/systemd/user";
    fs::create_directories(units);
    fs::copy_file(WAVECYCLE_TIMER_UNIT, units / "wavecycle-remind.timer");
    // The temporary stream is closed at the end of this statement, so the unit is complete on disk
    // before the manager starts and looks for it.
    std::ofstream(units / "wavecycle-remind.service")
        << "[Unit]\nDescription=test\n[Service]\nType=oneshot\nExecStart=/bin/true\n";
    const std::string installed = ReadText(units / "wavecycle-remind.timer");

    // Being local to the test body, the manager is stopped before TearDown removes the folders it
    // uses.
    const UserManager manager(m_dir / "runtime");
    if (!manager.Why().empty()) {
        GTEST_SKIP() << manager.Why();
    }
    const auto on = RunReport({"--reminders", "on", "--at", "07:30"});
    EXPECT_EQ(on.exitCode, 0) << on.err;
    EXPECT_EQ(on.out, "Reminders on: daily at 07:30.\n");
    EXPECT_EQ(ReadText(m_dropIn), TimerDropIn({7, 30}));
    EXPECT_EQ(Systemctl({"is-enabled", "wavecycle-remind.timer"}), "enabled\n");
    EXPECT_EQ(Systemctl({"is-active", "wavecycle-remind.timer"}), "active\n");
    // The property shows what the manager has loaded, not what the file says: 07:30 must be there
    // and 09:00 must not, which proves both the reload and the resetting line.
    const std::string calendar =
        Systemctl({"show", "--property=TimersCalendar", "wavecycle-remind.timer"});
    EXPECT_NE(calendar.find("07:30:00"), std::string::npos) << calendar;
    EXPECT_EQ(calendar.find("09:00:00"), std::string::npos) << calendar;
    EXPECT_EQ(RunReport({"--reminders", "status"}).out, "Reminders on: daily at 07:30.\n");

    const auto off = RunReport({"--reminders", "off"});
    EXPECT_EQ(off.exitCode, 0) << off.err;
    EXPECT_EQ(off.out, "Reminders off.\n");
    EXPECT_FALSE(fs::exists(m_dropIn));
    EXPECT_EQ(Systemctl({"is-active", "wavecycle-remind.timer"}), "inactive\n");
    EXPECT_EQ(RunReport({"--reminders", "status"}).out, "Reminders off.\n");
    EXPECT_EQ(ReadText(units / "wavecycle-remind.timer"), installed) << "the unit is not edited";
}

}  // namespace
