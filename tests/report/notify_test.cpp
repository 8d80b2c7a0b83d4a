// wavecycle-report --notify against a real notification service: the whole program runs under
// a private session bus (dbus-run-session, see CMakeLists.txt), notification-daemon shows the
// notifications on a private X server, and dbus-monitor records every Notify call that reaches
// the bus. That server ships no D-Bus activation file, so installing it leaves the desktop's
// own notification service as it was.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child.h"
#include "store_files.h"
#include "tests/platform/sdl/x_display.h"
#include "tests/support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using e2e::Child;

// Generous for a sanitizer build on a loaded machine; a poll ends as soon as its condition holds.
constexpr auto kWait = 20s;
// A stand-alone notification server, outside PATH; its package adds no activation file.
constexpr const char* kNotificationServer = "/usr/lib/notification-daemon/notification-daemon";

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The arguments of one Notify call, as dbus-monitor prints them.
struct Notification {
    std::string appName;
    std::string icon;
    std::string summary;
    std::string body;
    std::string desktopEntry;  // the hint's value
};

// The value of the next `string "..."` at or after `from`; strings may span lines.
std::string NextString(const std::string& text, std::size_t& from) {
    const std::string open = "string \"";
    const std::size_t start = text.find(open, from);
    if (start == std::string::npos) {
        from = text.size();
        return {};
    }
    const std::size_t begin = start + open.size();
    std::size_t end = text.find("\"\n", begin);
    if (end == std::string::npos) {
        end = text.size();
    }
    from = end;
    return text.substr(begin, end - begin);
}

Notification ParseNotify(const std::string& block) {
    Notification n;
    std::size_t at = 0;
    n.appName = NextString(block, at);
    n.icon = NextString(block, at);
    n.summary = NextString(block, at);
    n.body = NextString(block, at);
    std::size_t hint = block.find("string \"desktop-entry\"", at);
    if (hint != std::string::npos) {
        NextString(block, hint);  // the key
        n.desktopEntry = NextString(block, hint);
    }
    return n;
}

// The Notify calls in a stretch of dbus-monitor's output. A message starts on a line of its
// own; a string's further lines (a body's) start with a cycle's name, never like these.
std::vector<Notification> NotifyCalls(const std::string& log) {
    std::vector<std::string> blocks;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("method call ") || line.starts_with("signal ") ||
            line.starts_with("method return ") || line.starts_with("error ")) {
            blocks.push_back({});
        }
        if (!blocks.empty()) {
            blocks.back() += line + "\n";
        }
    }
    std::vector<Notification> calls;
    for (const std::string& block : blocks) {
        const std::string header = block.substr(0, block.find('\n'));
        if (header.starts_with("method call ") && header.ends_with("member=Notify")) {
            calls.push_back(ParseNotify(block.substr(header.size())));
        }
    }
    return calls;
}

struct Outcome {
    std::optional<int> status;  // the raw wait status
    std::string out;
    std::string err;

    int ExitCode() const { return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1; }
};

class NotifyTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string pattern = std::filesystem::temp_directory_path() / "wavecycle-notify-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            s_setupError = "no temporary folder";
            return;
        }
        s_dir = new std::filesystem::path(pattern);
        std::filesystem::create_directories(*s_dir / "home");
        std::filesystem::create_directories(*s_dir / "runtime");
        std::filesystem::permissions(*s_dir / "runtime", std::filesystem::perms::owner_all);
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (bus == nullptr) {
            s_setupError =
                "not under a session bus of its own; CTest runs this in dbus-run-session";
            return;
        }
        s_bus = new std::string(bus);

        // The monitor first, so that it sees everything from the service's start on.
        s_monitor =
            Start("monitor", {"/usr/bin/dbus-monitor",
                              "type='method_call',interface='org.freedesktop.Notifications',"
                              "member='Notify'",
                              "type='signal',interface='wavecycle.Test',member='Marker'"})
                .release();
        // It listens only once it has become a monitor, so the first markers may pass unseen.
        if (s_monitor == nullptr ||
            !test_support::WaitUntil([] { return Mark(std::chrono::milliseconds(100)); }, kWait)) {
            s_setupError = "dbus-monitor did not start: " + ReadText(*s_dir / "monitor.err");
            return;
        }

        if (access(kNotificationServer, X_OK) != 0) {
            s_skip = new std::string(std::string(kNotificationServer) +
                                     " is not installed (Debian package notification-daemon; "
                                     "scripts/setup installs it)");
            return;
        }
        std::string error;
        s_server = xtest::Xvfb::Start(&error).release();
        if (s_server == nullptr) {
            s_skip = new std::string("Xvfb cannot run: " + error);
            return;
        }
        auto env = Environment();
        env["DISPLAY"] = s_server->Display();
        s_service = Start("server", {kNotificationServer}, env).release();
        const bool owned =
            s_service != nullptr &&
            test_support::WaitUntil([] { return !s_service->Running() || ServiceOwned(); }, kWait);
        if (s_service == nullptr || !s_service->Running() || !owned) {
            s_skip = new std::string(std::string(kNotificationServer) +
                                     " cannot run here: " + ReadText(*s_dir / "server.err"));
        }
    }

    static void TearDownTestSuite() {
        delete s_service;
        delete s_server;
        delete s_monitor;
        if (s_dir != nullptr) {
            std::error_code ignored;
            std::filesystem::remove_all(*s_dir, ignored);
        }
        delete s_dir;
        delete s_bus;
        delete s_skip;
        s_service = nullptr;
        s_server = nullptr;
        s_monitor = nullptr;
        s_dir = nullptr;
        s_bus = nullptr;
        s_skip = nullptr;
        s_setupError.clear();
        s_seen = 0;
    }

    void SetUp() override {
        ASSERT_TRUE(s_setupError.empty()) << s_setupError;
        ++s_test;
        m_config = *s_dir / ("config-" + std::to_string(s_test));
    }

    // What every program here gets: a home, a runtime folder and the bus, all private.
    static std::map<std::string, std::string> Environment() {
        std::map<std::string, std::string> env{
            {"PATH", "/usr/bin:/bin"},
            {"HOME", (*s_dir / "home").string()},
            {"XDG_CONFIG_HOME", (*s_dir / "home/.config").string()},
            {"XDG_RUNTIME_DIR", (*s_dir / "runtime").string()},
            {"DBUS_SESSION_BUS_ADDRESS", *s_bus},
        };
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                env[name] = value;
            }
        }
        return env;
    }

    static std::unique_ptr<Child> Start(
        const std::string& name, const std::vector<std::string>& argv,
        const std::map<std::string, std::string>& env = Environment()) {
        std::string error;
        auto child = Child::Start(argv, env, (*s_dir / (name + ".out")).string(),
                                  (*s_dir / (name + ".err")).string(), &error);
        if (!child) {
            ADD_FAILURE() << "cannot start " << argv[0] << ": " << error;
        }
        return child;
    }

    static Outcome Run(const std::string& name, const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env) {
        Outcome outcome;
        if (auto child = Start(name, argv, env)) {
            outcome.status = child->WaitForExit(kWait);
        }
        outcome.out = ReadText(*s_dir / (name + ".out"));
        outcome.err = ReadText(*s_dir / (name + ".err"));
        return outcome;
    }

    static bool ServiceOwned() {
        const Outcome asked =
            Run("ask",
                {"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                 "string:org.freedesktop.Notifications"},
                Environment());
        return asked.out.find("boolean true") != std::string::npos;
    }

    // Sends a marker past the monitor and waits for it. The bus hands a monitor its messages in
    // the order it routes them, so every call made before is in the log ahead of the marker.
    static bool Mark(std::chrono::milliseconds limit = kWait) {
        const std::string word = "mark-" + std::to_string(++s_marks);
        Run("mark",
            {"/usr/bin/dbus-send", "--session", "--type=signal", "/wavecycle/test",
             "wavecycle.Test.Marker", "string:" + word},
            Environment());
        const std::string line = "string \"" + word + "\"";
        return test_support::WaitUntil(
            [&] {
                const std::string log = ReadText(*s_dir / "monitor.out");
                const std::size_t at = log.find(line, s_seen);
                if (at == std::string::npos) {
                    return false;
                }
                s_recent = log.substr(s_seen, at - s_seen);
                s_seen = at + line.size();
                return true;
            },
            limit);
    }

    // The report with the stored persons of `store`, and the Notify calls it made.
    Outcome Report(const std::vector<std::string>& args, const std::string& store,
                   std::vector<Notification>* calls) {
        WriteText(m_config / "wavecycle/registry.reg", store);
        auto env = Environment();
        env["XDG_CONFIG_HOME"] = m_config.string();
        std::vector<std::string> argv{WAVECYCLE_REPORT_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        const Outcome outcome = Run("report", argv, env);
        EXPECT_TRUE(Mark()) << "the monitor did not see the marker";
        *calls = NotifyCalls(s_recent);
        EXPECT_EQ(ReadText(m_config / "wavecycle/registry.reg"), store) << "the store is read only";
        return outcome;
    }

    std::filesystem::path m_config;

    static inline std::string s_setupError;
    static inline std::string* s_skip = nullptr;
    static inline std::filesystem::path* s_dir = nullptr;
    static inline std::string* s_bus = nullptr;
    static inline xtest::Xvfb* s_server = nullptr;
    static inline Child* s_monitor = nullptr;
    static inline Child* s_service = nullptr;
    static inline int s_test = 0;
    static inline int s_marks = 0;
    static inline std::size_t s_seen = 0;
    static inline std::string s_recent;  // the monitor's log up to the last marker
};

// The cases that need the notification service.
class ServiceTest : public NotifyTest {
  protected:
    void SetUp() override {
        NotifyTest::SetUp();
        if (!HasFatalFailure() && s_skip != nullptr) {
            GTEST_SKIP() << *s_skip;
        }
    }
};

// "master" and two hidden persons, all born 29/2/1980: emotional is critical on 14/3/2025 and
// mental on 15/3 for each of them. One is hidden by 0, the other by a value that is not 1.
const std::string kLeapStore = report_test::StoreText(
    "\"Day_0\"=\"1/1/2000\"\n\"disp_0\"=\"1\"\n"
    "\"Day_1\"=\"29/2/1980\"\n\"disp_1\"=\"1\"\n"
    "\"Day_2\"=\"29/2/1980\"\n\"disp_2\"=\"0\"\n"
    "\"Day_3\"=\"29/2/1980\"\n\"disp_3\"=\"2\"\n");

TEST_F(ServiceTest, AShownPersonsCriticalDayTodayGetsOneNotificationAndHiddenOnesNone) {
    std::vector<Notification> calls;
    const Outcome run =
        Report({"--notify", "--date", "14/3/2025", "--ahead", "0"}, kLeapStore, &calls);
    EXPECT_EQ(run.ExitCode(), 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(calls.size(), 1u) << s_recent;
    EXPECT_EQ(calls[0].summary, "master: critical day today");
    EXPECT_EQ(calls[0].body, "emotional: 0%, falling");
    EXPECT_EQ(calls[0].appName, "Wavecycle");
    EXPECT_EQ(calls[0].icon, "wavecycle");
    EXPECT_EQ(calls[0].desktopEntry, "wavecycle");
    EXPECT_EQ(s_recent.find("slave"), std::string::npos) << s_recent;

    // One a day, however many cycles: the next day brings master's mental crossing.
    Report({"--notify", "--date", "14/3/2025"}, kLeapStore, &calls);
    ASSERT_EQ(calls.size(), 2u) << s_recent;
    EXPECT_EQ(calls[0].summary, "master: critical day today");
    EXPECT_EQ(calls[1].summary, "master: critical day tomorrow");
    EXPECT_EQ(calls[1].body, "mental: -10%, falling");
}

TEST_F(ServiceTest, NothingDueSendsNothingAndSaysNothing) {
    std::vector<Notification> calls;
    // master born 26/7/1975 and slave 1 born 29/2/1980 have no critical day on 16 or 17/3/2025.
    const Outcome run =
        Report({"--notify", "--date", "16/3/2025"}, report_test::kFixedStore, &calls);
    EXPECT_EQ(run.ExitCode(), 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(calls.empty()) << s_recent;
}

TEST_F(ServiceTest, DaysAheadAreNamedByTheirDate) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> summaries;
    };
    const Case cases[] = {
        // master's mental crossing on 19/3/2025 is the first critical day of either person.
        {{"--notify", "--date", "16/3/2025", "--ahead", "3"},
         {"master: critical day on 19/3/2025"}},
        {{"--notify", "--date", "18/3/2025"}, {"master: critical day tomorrow"}},
        // Persons from the command line are all shown.
        {{"--notify", "--date", "19/3/2025", "--ahead", "0", "--person", "ann=26/7/1975"},
         {"ann: critical day today"}},
    };
    for (const Case& c : cases) {
        std::vector<Notification> calls;
        const Outcome run = Report(c.args, report_test::kFixedStore, &calls);
        EXPECT_EQ(run.ExitCode(), 0) << c.args[2] << run.err;
        EXPECT_EQ(run.out, "");
        std::vector<std::string> summaries;
        for (const Notification& n : calls) {
            summaries.push_back(n.summary);
            EXPECT_EQ(n.body, "mental: -10%, falling");
        }
        EXPECT_EQ(summaries, c.summaries) << c.args[2];
    }
}

void ExpectOneLineNaming(const Outcome& run, const std::string& missing) {
    EXPECT_EQ(run.ExitCode(), 1) << run.err;
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.err.rfind("wavecycle-report: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(missing), std::string::npos) << run.err;
}

TEST_F(NotifyTest, NoSessionBusIsOneLineAndStatus1) {
    auto env = Environment();
    env.erase("DBUS_SESSION_BUS_ADDRESS");
    // No bus socket in the runtime folder and no display to start a bus for: GLib finds none.
    env["XDG_CONFIG_HOME"] = m_config.string();
    WriteText(m_config / "wavecycle/registry.reg", kLeapStore);
    const Outcome run =
        Run("report", {WAVECYCLE_REPORT_PROGRAM, "--notify", "--date", "14/3/2025"}, env);
    ExpectOneLineNaming(run, "no D-Bus session bus");
}

TEST_F(NotifyTest, NoNotificationServiceIsOneLineAndStatus1) {
    // A bus of its own with nobody on it; the bus daemon's own words go to another file.
    auto env = Environment();
    env["XDG_CONFIG_HOME"] = m_config.string();
    env["REPORT_ERR"] = (*s_dir / "lonely.err").string();
    WriteText(m_config / "wavecycle/registry.reg", kLeapStore);
    Outcome run = Run("lonely-bus",
                      {"/usr/bin/dbus-run-session", "--config-file=" WAVECYCLE_NOTIFY_SESSION_CONF,
                       "--", "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$REPORT_ERR\"",
                       WAVECYCLE_REPORT_PROGRAM, "--notify", "--date", "14/3/2025"},
                      env);
    run.err = ReadText(*s_dir / "lonely.err");
    ExpectOneLineNaming(run, "no notification service answers on the session bus");
}

}  // namespace
