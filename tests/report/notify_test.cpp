// wavecycle-report --notify against a real notification service: the whole program runs under
// a private session bus (dbus-run-session, see CMakeLists.txt), notification-daemon shows the
// notifications as popups on a private X server, and dbus-monitor records every Notify call,
// the service's answers and its signals. A run that waits for a click is ended as a user ends
// it: the popup is clicked with xdotool, or the notification is closed.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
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
    std::uint32_t id = 0;  // the service's answer; 0 while it has not answered
    std::string appName;
    long replacesId = -1;
    std::string icon;
    std::string summary;
    std::string body;
    bool clickable = false;    // the default action is offered
    std::string desktopEntry;  // the hints' values
    std::string imagePath;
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

// The value of the hint `key`, after the body at `from`.
std::string Hint(const std::string& block, std::size_t from, const std::string& key) {
    std::size_t hint = block.find("string \"" + key + "\"", from);
    if (hint == std::string::npos) {
        return {};
    }
    NextString(block, hint);  // the key
    return NextString(block, hint);
}

Notification ParseNotify(const std::string& block) {
    Notification n;
    std::size_t at = 0;
    n.appName = NextString(block, at);
    const std::size_t id = block.find("uint32 ", at);
    if (id != std::string::npos) {
        n.replacesId = std::strtol(block.c_str() + id + 7, nullptr, 10);
    }
    n.icon = NextString(block, at);
    n.summary = NextString(block, at);
    n.body = NextString(block, at);
    n.clickable = block.find("string \"default\"", at) != std::string::npos;
    n.desktopEntry = Hint(block, at, "desktop-entry");
    n.imagePath = Hint(block, at, "image-path");
    return n;
}

// The messages in a stretch of dbus-monitor's output. A message starts on a line of its own;
// a string's further lines (a body's) start with a day or a word, never like these.
std::vector<std::string> Messages(const std::string& log) {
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
    return blocks;
}

// The value of `field=` in a message's first line ("sender", "serial", "reply_serial"...).
std::string HeaderField(const std::string& header, const std::string& field) {
    const std::size_t at = header.find(" " + field + "=");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t begin = at + field.size() + 2;
    return header.substr(begin, header.find_first_of(" ;", begin) - begin);
}

// The first uint32 argument of a message.
std::uint32_t FirstUint(const std::string& block) {
    const std::size_t at = block.find("\n   uint32 ");
    return at == std::string::npos
               ? 0
               : static_cast<std::uint32_t>(std::strtoul(block.c_str() + at + 11, nullptr, 10));
}

// The Notify calls in a stretch of the log, each with the id the service answered it with
// when that answer is in the stretch too.
std::vector<Notification> NotifyCalls(const std::string& log) {
    std::vector<Notification> calls;
    std::vector<std::string> keys;  // the caller and the call's serial, which the answer names
    for (const std::string& block : Messages(log)) {
        const std::string header = block.substr(0, block.find('\n'));
        if (header.starts_with("method call ") && header.ends_with("member=Notify")) {
            calls.push_back(ParseNotify(block.substr(header.size())));
            keys.push_back(HeaderField(header, "sender") + " " + HeaderField(header, "serial"));
        } else if (header.starts_with("method return ")) {
            const std::string key =
                HeaderField(header, "destination") + " " + HeaderField(header, "reply_serial");
            const auto call = std::find(keys.begin(), keys.end(), key);
            if (call != keys.end()) {
                calls[static_cast<std::size_t>(call - keys.begin())].id = FirstUint(block);
            }
        }
    }
    return calls;
}

// The ids of the notifications whose default action the service reported invoked.
std::vector<std::uint32_t> DefaultActionsInvoked(const std::string& log) {
    std::vector<std::uint32_t> ids;
    for (const std::string& block : Messages(log)) {
        const std::string header = block.substr(0, block.find('\n'));
        if (header.starts_with("signal ") && header.ends_with("member=ActionInvoked") &&
            block.find("string \"default\"") != std::string::npos) {
            ids.push_back(FirstUint(block));
        }
    }
    return ids;
}

// Where Debian puts the daemon, outside PATH: the first is Debian 12's, the other the usual
// libexec folder of other releases.
constexpr std::array<const char*, 2> kDaemonPaths = {
    "/usr/lib/notification-daemon/notification-daemon", "/usr/libexec/notification-daemon"};

std::string DaemonPath() {
    for (const char* path : kDaemonPaths) {
        if (access(path, X_OK) == 0) {
            return path;
        }
    }
    return {};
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
                              "type='method_return',sender='org.freedesktop.Notifications'",
                              "type='signal',interface='org.freedesktop.Notifications'",
                              "type='signal',interface='wavecycle.Test',member='Marker'"})
                .release();
        // It listens only once it has become a monitor, so the first markers may pass unseen.
        if (s_monitor == nullptr ||
            !test_support::WaitUntil([] { return Mark(std::chrono::milliseconds(100)); }, kWait)) {
            s_setupError = "dbus-monitor did not start: " + ReadText(*s_dir / "monitor.err");
            return;
        }

        // They come with the test libraries (scripts/setup test), so a missing one is an
        // incomplete set-up, which fails the cases that need them rather than skipping them.
        if (DaemonPath().empty()) {
            s_missing = std::string("notification-daemon is not installed: neither ") +
                        kDaemonPaths[0] + " nor " + kDaemonPaths[1] +
                        " is there (Debian package notification-daemon; scripts/setup test "
                        "installs it)";
            return;
        }
        if (!xtest::OnPath("Xvfb") || !std::filesystem::is_regular_file(kXdotool)) {
            s_missing = std::string("Xvfb or ") + kXdotool +
                        " is missing (Debian packages xvfb and xdotool; scripts/setup test "
                        "installs them)";
            return;
        }
        std::string error;
        s_server = xtest::Xvfb::Start(&error).release();
        if (s_server == nullptr) {
            s_skip = new std::string("Xvfb cannot run: " + error);
        }
    }

    // The notification service on this test's bus and display; empty when it runs and owns the
    // name, else why not.
    static std::string StartDaemon() {
        s_daemon = Start("daemon", {DaemonPath()}, DisplayEnvironment()).release();
        if (s_daemon == nullptr) {
            return "notification-daemon could not be started";
        }
        if (!test_support::WaitUntil([] { return !s_daemon->Running() || ServiceOwned(); },
                                     kWait) ||
            !s_daemon->Running()) {
            return "notification-daemon did not take the name: " + ReadText(*s_dir / "daemon.err");
        }
        // The service that answers is this one, and nothing else on the machine.
        const Outcome owner =
            Run("owner",
                {"/usr/bin/dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                 "string:org.freedesktop.Notifications"},
                Environment());
        if (owner.out.find("uint32 " + std::to_string(s_daemon->Pid()) + "\n") ==
            std::string::npos) {
            return "org.freedesktop.Notifications is not the started daemon's: " + owner.out;
        }
        return {};
    }

    static std::map<std::string, std::string> DisplayEnvironment() {
        auto env = Environment();
        env["DISPLAY"] = s_server->Display();
        return env;
    }

    // The popups on the screen, by their X window; the daemon names each "Notification".
    static std::vector<std::string> Popups() {
        const Outcome search =
            Run("search", {kXdotool, "search", "--onlyvisible", "--name", "^Notification$"},
                DisplayEnvironment());
        std::vector<std::string> windows;
        std::istringstream lines(search.out);
        for (std::string line; std::getline(lines, line);) {
            windows.push_back(line);
        }
        return windows;
    }

    // A click on the popup's text, away from its close button and its rounded corners: the
    // default action.
    static bool Click(const std::string& window) {
        const Outcome click =
            Run("click",
                {kXdotool, "mousemove", "--sync", "--window", window, "200", "40", "click", "1"},
                DisplayEnvironment());
        return click.ExitCode() == 0;
    }

    // The Notify calls after the last marker that the service has answered, as the log holds
    // them now; the markers' place in it is left alone.
    static std::vector<Notification> AnsweredSinceMark() {
        const std::string log = ReadText(*s_dir / "monitor.out");
        std::vector<Notification> calls = NotifyCalls(log.substr(std::min(s_seen, log.size())));
        std::erase_if(calls, [](const Notification& n) { return n.id == 0; });
        return calls;
    }

    // A run's notification as it reached the service and the screen.
    struct Shown {
        std::vector<Notification> calls;  // answered since the last marker
        std::vector<std::string> popups;  // the windows not on the screen before
    };

    // Waits until `run` has ended, or the service has answered its notification and shown a
    // popup that was not among `before`: a popup stays up for a while after it is closed.
    static Shown WaitUntilShown(Child& run, const std::vector<std::string>& before) {
        Shown shown;
        test_support::WaitUntil(
            [&] {
                if (!run.Running()) {
                    return true;
                }
                shown.calls = AnsweredSinceMark();
                if (shown.calls.empty()) {
                    return false;
                }
                shown.popups.clear();
                for (const std::string& window : Popups()) {
                    if (std::find(before.begin(), before.end(), window) == before.end()) {
                        shown.popups.push_back(window);
                    }
                }
                return !shown.popups.empty();
            },
            kWait);
        return shown;
    }

    // Closes the notifications as their close button would: CloseNotification gives the
    // sender the same NotificationClosed.
    static void Close(const std::vector<Notification>& calls) {
        for (const Notification& call : calls) {
            Run("close",
                {"/usr/bin/dbus-send", "--session", "--print-reply",
                 "--dest=org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                 "org.freedesktop.Notifications.CloseNotification",
                 "uint32:" + std::to_string(call.id)},
                Environment());
        }
    }

    static void TearDownTestSuite() {
        delete s_daemon;
        delete s_server;
        delete s_monitor;
        if (s_dir != nullptr) {
            std::error_code ignored;
            std::filesystem::remove_all(*s_dir, ignored);
        }
        delete s_dir;
        delete s_bus;
        delete s_skip;
        s_daemon = nullptr;
        s_server = nullptr;
        s_monitor = nullptr;
        s_dir = nullptr;
        s_bus = nullptr;
        s_skip = nullptr;
        s_setupError.clear();
        s_missing.clear();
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
                       const std::map<std::string, std::string>& env,
                       std::chrono::milliseconds limit = kWait) {
        Outcome outcome;
        if (auto child = Start(name, argv, env)) {
            outcome.status = child->WaitForExit(limit);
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

    // What the user does once a run's notification is up.
    enum class Then { Close, Click };

    // The report with the stored persons of `store` in the environment `env` (Environment()
    // when empty), and the Notify calls it made. A run still waiting once its notification is
    // shown is ended by closing or clicking it; m_popups is how many popups it brought up.
    Outcome Report(const std::vector<std::string>& args, const std::string& store,
                   std::vector<Notification>* calls, Then then = Then::Close,
                   std::map<std::string, std::string> env = {}) {
        WriteText(m_config / "wavecycle/registry.reg", store);
        if (env.empty()) {
            env = Environment();
        }
        env["XDG_CONFIG_HOME"] = m_config.string();
        std::vector<std::string> argv{WAVECYCLE_REPORT_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        Outcome outcome;
        const std::vector<std::string> before = Popups();
        if (auto child = Start("report", argv, env)) {
            const Shown shown = WaitUntilShown(*child, before);
            m_popups = shown.popups.size();
            if (child->Running()) {
                if (then == Then::Close) {
                    Close(shown.calls);
                } else {
                    EXPECT_TRUE(!shown.popups.empty() && Click(shown.popups[0]))
                        << "no popup to click";
                }
            }
            outcome.status = child->WaitForExit(kWait);
        }
        outcome.out = ReadText(*s_dir / "report.out");
        outcome.err = ReadText(*s_dir / "report.err");
        EXPECT_TRUE(Mark()) << "the monitor did not see the marker";
        *calls = NotifyCalls(s_recent);
        EXPECT_EQ(ReadText(m_config / "wavecycle/registry.reg"), store) << "the store is read only";
        return outcome;
    }

    std::filesystem::path m_config;
    std::size_t m_popups = 0;

    static inline std::string s_setupError;
    static inline std::string s_missing;  // what the cases with a service lack
    static inline std::string* s_skip = nullptr;
    static inline std::filesystem::path* s_dir = nullptr;
    static inline std::string* s_bus = nullptr;
    static inline xtest::Xvfb* s_server = nullptr;
    static inline Child* s_monitor = nullptr;
    static inline Child* s_daemon = nullptr;
    static inline int s_test = 0;
    static inline int s_marks = 0;
    static inline std::size_t s_seen = 0;
    static inline std::string s_recent;  // the monitor's log up to the last marker
    static constexpr const char* kXdotool = "/usr/bin/xdotool";
};

// The cases that need the notification service.
class ServiceTest : public NotifyTest {
  protected:
    static void SetUpTestSuite() {
        NotifyTest::SetUpTestSuite();
        if (s_setupError.empty() && s_missing.empty() && s_skip == nullptr) {
            s_missing = StartDaemon();
        }
    }

    void SetUp() override {
        NotifyTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(s_missing.empty()) << s_missing;
        if (s_skip != nullptr) {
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

constexpr const char* kExplanation = "On a critical day a curve crosses its middle line.";

TEST_F(ServiceTest, OneNotificationForShownPersonsOnlyWithAnIconFileAndAClick) {
    std::vector<Notification> calls;
    const Outcome run =
        Report({"--notify", "--date", "14/3/2025", "--ahead", "0"}, kLeapStore, &calls);
    EXPECT_EQ(run.ExitCode(), 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(calls.size(), 1u) << s_recent;
    EXPECT_EQ(m_popups, 1u);
    EXPECT_EQ(calls[0].summary, "Critical days today");
    EXPECT_EQ(calls[0].body, std::string("today \u2014 master: emotional\n") + kExplanation);
    EXPECT_EQ(calls[0].appName, "Wavecycle");
    EXPECT_EQ(calls[0].icon, "wavecycle");
    EXPECT_EQ(calls[0].desktopEntry, "wavecycle");
    EXPECT_TRUE(calls[0].clickable) << s_recent;
    // From the build folder, the tree's own icon, large enough not to be enlarged.
    ASSERT_TRUE(calls[0].imagePath.starts_with("/")) << calls[0].imagePath;
    EXPECT_TRUE(std::filesystem::is_regular_file(calls[0].imagePath)) << calls[0].imagePath;
    EXPECT_NE(calls[0].imagePath.find("128"), std::string::npos) << calls[0].imagePath;
    EXPECT_EQ(s_recent.find("slave"), std::string::npos) << s_recent;
}

TEST_F(ServiceTest, AnInstalledCopyNamesTheIconOfItsOwnPrefix) {
    // A prefix laid out as the install lays it out, under a home as ~/.local is.
    const std::filesystem::path prefix = *s_dir / "home/.local";
    const std::filesystem::path icon = prefix / "share/icons/hicolor/128x128/apps/wavecycle.png";
    std::filesystem::create_directories(prefix / "bin");
    std::filesystem::create_directories(icon.parent_path());
    std::filesystem::copy_file(WAVECYCLE_REPORT_PROGRAM, prefix / "bin/wavecycle-report");
    std::filesystem::copy_file(WAVECYCLE_REPORT_PROGRAM, icon);  // only its path is read
    WriteText(m_config / "wavecycle/registry.reg", kLeapStore);
    auto env = Environment();
    env["XDG_CONFIG_HOME"] = m_config.string();
    auto run =
        Start("installed",
              {(prefix / "bin/wavecycle-report").string(), "--notify", "--date", "14/3/2025"}, env);
    ASSERT_TRUE(run);
    const Shown shown = WaitUntilShown(*run, {});
    EXPECT_EQ(shown.popups.size(), 1u);
    Close(shown.calls);
    const auto status = run->WaitForExit(kWait);
    ASSERT_TRUE(status);
    EXPECT_TRUE(e2e::ExitedWithZero(*status)) << ReadText(*s_dir / "installed.err");
    ASSERT_TRUE(Mark());
    const auto calls = NotifyCalls(s_recent);
    ASSERT_EQ(calls.size(), 1u) << s_recent;
    EXPECT_EQ(calls[0].imagePath, icon.string());
}

TEST_F(ServiceTest, ThirtyDaysOfThreePersonsAreOneNotificationOfAScreenful) {
    // Three shown persons from the command line; the second's name needs escaping as markup
    // (the service reads body markup) and the third's is not UTF-8.
    std::vector<Notification> calls;
    const Outcome run =
        Report({"--notify", "--date", "1/1/2000", "--ahead", "30", "--person", "a=1/1/2000",
                "--person", "b&<b>=2/1/2000", "--person", "c\xff=3/1/2000"},
               kLeapStore, &calls);
    EXPECT_EQ(run.ExitCode(), 0) << run.err;
    EXPECT_EQ(run.err, "") << "no GLib warning either";
    ASSERT_EQ(calls.size(), 1u) << s_recent;
    EXPECT_EQ(m_popups, 1u);
    EXPECT_EQ(calls[0].summary, "Critical days in the next 30 days");
    EXPECT_TRUE(std::filesystem::is_regular_file(calls[0].imagePath)) << calls[0].imagePath;
    EXPECT_EQ(calls[0].body,
              "today \u2014 a: physical, emotional, mental\n"
              "tomorrow \u2014 b&amp;&lt;b&gt;: physical, emotional, mental\n"
              "3/1/2000 \u2014 c\uFFFD: physical, emotional, mental\n"
              "13/1/2000 \u2014 a: physical\n"
              "14/1/2000 \u2014 b&amp;&lt;b&gt;: physical\n"
              "15/1/2000 \u2014 a: emotional\n"
              "15/1/2000 \u2014 c\uFFFD: physical\n"
              "16/1/2000 \u2014 b&amp;&lt;b&gt;: emotional\n"
              "and 10 more days\n" +
                  std::string(kExplanation));
}

TEST_F(ServiceTest, ASecondRunOnTheSameDayReplacesTheFirstsNotification) {
    WriteText(m_config / "wavecycle/registry.reg", kLeapStore);
    auto env = Environment();
    env["XDG_CONFIG_HOME"] = m_config.string();
    const std::vector<std::string> argv{WAVECYCLE_REPORT_PROGRAM, "--notify", "--date",
                                        "14/3/2025"};
    // The first run waits for a click while the second comes.
    auto first = Start("first", argv, env);
    ASSERT_TRUE(first);
    // Shown, and its id kept where the next run looks for it.
    ASSERT_EQ(WaitUntilShown(*first, {}).popups.size(), 1u);
    ASSERT_TRUE(test_support::WaitUntil(
        [] { return std::filesystem::exists(*s_dir / "runtime/wavecycle-reminder-id"); }, kWait));
    ASSERT_TRUE(Mark());
    const std::vector<Notification> firstCalls = NotifyCalls(s_recent);
    ASSERT_EQ(firstCalls.size(), 1u) << s_recent;
    ASSERT_NE(firstCalls[0].id, 0u) << s_recent;
    auto second = Start("second", argv, env);
    ASSERT_TRUE(second);
    std::string seen;
    ASSERT_TRUE(test_support::WaitUntil(
        [&] {
            Mark();
            seen += s_recent;
            const auto calls = NotifyCalls(seen);
            return (!calls.empty() && calls[0].id != 0) || !second->Running();
        },
        kWait));
    const std::vector<Notification> calls = NotifyCalls(seen);
    ASSERT_EQ(calls.size(), 1u) << seen;
    EXPECT_EQ(calls[0].replacesId, firstCalls[0].id) << seen;
    // The service kept the number: it replaced the notification rather than adding one.
    EXPECT_EQ(calls[0].id, firstCalls[0].id) << seen;
    EXPECT_TRUE(test_support::WaitUntil([] { return Popups().size() == 1; }, kWait));
    EXPECT_EQ(Popups().size(), 1u) << "replaced, not added";
    // Clicks on it reach the second run only, so the first stops waiting.
    const auto firstEnd = first->WaitForExit(kWait);
    ASSERT_TRUE(firstEnd) << "the first run still waits";
    EXPECT_TRUE(e2e::ExitedWithZero(*firstEnd)) << e2e::DescribeStatus(*firstEnd);
    EXPECT_TRUE(second->Running());
    Close(calls);
    const auto secondEnd = second->WaitForExit(kWait);
    ASSERT_TRUE(secondEnd);
    EXPECT_TRUE(e2e::ExitedWithZero(*secondEnd)) << e2e::DescribeStatus(*secondEnd);

    // Another day's run adds its own.
    std::vector<Notification> other;
    Report({"--notify", "--date", "15/3/2025"}, kLeapStore, &other);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].replacesId, 0);
    EXPECT_NE(other[0].id, firstCalls[0].id);
}

// The processes of the chart program started with this snapshot file.
std::vector<pid_t> ChartsWritingTo(const std::string& snapshot) {
    std::vector<pid_t> found;
    const std::string marker = "WAVECYCLE_SNAPSHOT=" + snapshot;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::error_code ignored;
        if (std::filesystem::read_symlink(entry.path() / "exe", ignored) !=
            std::filesystem::path(WAVECYCLE_CHART_PROGRAM)) {
            continue;
        }
        std::string environment = ReadText(entry.path() / "environ");
        std::replace(environment.begin(), environment.end(), '\0', '\n');
        if (("\n" + environment).find("\n" + marker + "\n") != std::string::npos) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

TEST_F(ServiceTest, AClickStartsTheChartWhichOutlivesTheRun) {
    const std::string snapshot = (*s_dir / "chart.png").string();
    auto env = Environment();
    env["WAVECYCLE_HOST"] = "headless";
    env["WAVECYCLE_SNAPSHOT"] = snapshot;
    std::vector<Notification> calls;
    const Outcome run =
        Report({"--notify", "--date", "14/3/2025"}, kLeapStore, &calls, Then::Click, env);
    EXPECT_EQ(run.ExitCode(), 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(calls.size(), 1u) << s_recent;
    EXPECT_EQ(m_popups, 1u);
    // The click was the service's default action on this notification.
    EXPECT_EQ(DefaultActionsInvoked(s_recent), std::vector<std::uint32_t>{calls[0].id}) << s_recent;
    // The report has ended; the chart it started goes on and draws.
    EXPECT_TRUE(test_support::WaitUntil(
        [&] { return std::filesystem::exists(snapshot) && !ChartsWritingTo(snapshot).empty(); },
        kWait))
        << "no chart drew " << snapshot;
    const std::vector<pid_t> charts = ChartsWritingTo(snapshot);
    EXPECT_EQ(charts.size(), 1u);
    for (pid_t chart : charts) {
        EXPECT_EQ(getsid(chart), chart) << "a session of its own";
        kill(chart, SIGTERM);
    }
    EXPECT_TRUE(test_support::WaitUntil([&] { return ChartsWritingTo(snapshot).empty(); }, kWait));
}

TEST_F(ServiceTest, SigtermWhileWaitingForAClickEndsWithStatus0) {
    WriteText(m_config / "wavecycle/registry.reg", kLeapStore);
    auto env = Environment();
    env["XDG_CONFIG_HOME"] = m_config.string();
    auto run = Start("report", {WAVECYCLE_REPORT_PROGRAM, "--notify", "--date", "14/3/2025"}, env);
    ASSERT_TRUE(run);
    EXPECT_EQ(WaitUntilShown(*run, {}).popups.size(), 1u);
    ASSERT_TRUE(run->Running()) << "it waits for a click";
    run->Signal(SIGTERM);
    const auto status = run->WaitForExit(kWait);
    ASSERT_TRUE(status);
    EXPECT_TRUE(e2e::ExitedWithZero(*status)) << e2e::DescribeStatus(*status);
    EXPECT_EQ(ReadText(*s_dir / "report.err"), "");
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
        std::string summary;
        std::string firstLine;
    };
    const Case cases[] = {
        // master's mental crossing on 19/3/2025 is the first critical day of either person.
        {{"--notify", "--date", "16/3/2025", "--ahead", "3"},
         "Critical days in the next 3 days",
         "19/3/2025 \u2014 master: mental"},
        {{"--notify", "--date", "18/3/2025"},
         "Critical days today and tomorrow",
         "tomorrow \u2014 master: mental"},
        // Persons from the command line are all shown.
        {{"--notify", "--date", "19/3/2025", "--ahead", "0", "--person", "ann=26/7/1975"},
         "Critical days today",
         "today \u2014 ann: mental"},
    };
    for (const Case& c : cases) {
        std::vector<Notification> calls;
        const Outcome run = Report(c.args, report_test::kFixedStore, &calls);
        EXPECT_EQ(run.ExitCode(), 0) << c.args[2] << run.err;
        EXPECT_EQ(run.out, "");
        ASSERT_EQ(calls.size(), 1u) << c.args[2];
        EXPECT_EQ(calls[0].summary, c.summary);
        EXPECT_EQ(calls[0].body, c.firstLine + "\n" + kExplanation);
    }
}

TEST_F(NotifyTest, AServiceThatStartsLateStillGetsTheNotification) {
    ASSERT_TRUE(s_missing.empty()) << s_missing;
    if (s_skip != nullptr) {
        GTEST_SKIP() << *s_skip;
    }
    ASSERT_FALSE(ServiceOwned()) << "a service is there before the run";
    WriteText(m_config / "wavecycle/registry.reg", kLeapStore);
    auto env = Environment();
    env["XDG_CONFIG_HOME"] = m_config.string();
    auto run = Start("report", {WAVECYCLE_REPORT_PROGRAM, "--notify", "--date", "14/3/2025"}, env);
    ASSERT_TRUE(run);
    // The desktop's service comes 3 s after the run, as after a login.
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(run->Running()) << ReadText(*s_dir / "report.err");
    const std::string daemon = StartDaemon();
    ASSERT_EQ(daemon, "");
    const Shown shown = WaitUntilShown(*run, {});
    EXPECT_EQ(shown.popups.size(), 1u);
    Close(shown.calls);
    const auto status = run->WaitForExit(kWait);
    ASSERT_TRUE(status);
    EXPECT_TRUE(e2e::ExitedWithZero(*status)) << e2e::DescribeStatus(*status);
    EXPECT_EQ(ReadText(*s_dir / "report.err"), "");
    ASSERT_TRUE(Mark());
    EXPECT_EQ(NotifyCalls(s_recent).size(), 1u) << s_recent;
}

TEST_F(NotifyTest, AServiceWithoutClicksOrMarkupGetsPlainTextAndTheRunEndsAtOnce) {
    auto server = Start("plain", {WAVECYCLE_NOTIFY_PLAIN_SERVER});
    ASSERT_TRUE(server);
    ASSERT_TRUE(test_support::WaitUntil([] { return ServiceOwned(); }, kWait))
        << ReadText(*s_dir / "plain.err");
    WriteText(m_config / "wavecycle/registry.reg", kLeapStore);
    auto env = Environment();
    env["XDG_CONFIG_HOME"] = m_config.string();
    // Nobody closes or clicks: the run ends by itself.
    const Outcome run = Run("report",
                            {WAVECYCLE_REPORT_PROGRAM, "--notify", "--date", "1/1/2000", "--ahead",
                             "0", "--person", "b&<b>=1/1/2000"},
                            env);
    EXPECT_EQ(run.ExitCode(), 0) << run.err;
    EXPECT_EQ(run.err, "");
    ASSERT_TRUE(Mark());
    const auto calls = NotifyCalls(s_recent);
    ASSERT_EQ(calls.size(), 1u) << s_recent;
    EXPECT_FALSE(calls[0].clickable) << s_recent;
    EXPECT_EQ(calls[0].body,
              "today \u2014 b&<b>: physical, emotional, mental\n" + std::string(kExplanation));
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

// The run waits this long for a notification service (see the manual page).
constexpr auto kServiceBound = 60s;

TEST_F(NotifyTest, NoNotificationServiceIsOneLineAndStatus1AfterTheBound) {
    // A bus of its own with nobody on it; the bus daemon's own words go to another file.
    auto env = Environment();
    env["XDG_CONFIG_HOME"] = m_config.string();
    env["REPORT_ERR"] = (*s_dir / "lonely.err").string();
    WriteText(m_config / "wavecycle/registry.reg", kLeapStore);
    Outcome run = Run("lonely-bus",
                      {"/usr/bin/dbus-run-session", "--config-file=" WAVECYCLE_NOTIFY_SESSION_CONF,
                       "--", "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$REPORT_ERR\"",
                       WAVECYCLE_REPORT_PROGRAM, "--notify", "--date", "14/3/2025"},
                      env, kServiceBound + kWait);
    run.err = ReadText(*s_dir / "lonely.err");
    ExpectOneLineNaming(run, "no notification service answers on the session bus");
    EXPECT_NE(run.err.find("in 60 s"), std::string::npos) << run.err;
}

}  // namespace
