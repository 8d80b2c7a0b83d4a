// wavecycle-report --notify against a real notification service: the whole program runs under
// a private session bus (dbus-run-session, see CMakeLists.txt), dunst shows the notifications
// on a private X server (its configuration the test's own, in which nothing expires), and
// dbus-monitor records every Notify call that reaches the bus. A run that waits for a click is
// ended as a user ends it: dunstctl closes or clicks the notification.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

// The Notify calls in a stretch of dbus-monitor's output. A message starts on a line of its
// own; a string's further lines (a body's) start with a day or a word, never like these.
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

        if (!xtest::OnPath("dunst")) {
            s_skip = new std::string(
                "dunst is not installed (Debian package dunst; scripts/setup installs it)");
            return;
        }
        std::string error;
        s_server = xtest::Xvfb::Start(&error).release();
        if (s_server == nullptr) {
            s_skip = new std::string("Xvfb cannot run: " + error);
        }
    }

    // The notification service on this test's bus; a reason to skip when it cannot run.
    static void StartDunst() {
        if (s_skip != nullptr) {
            return;
        }
        auto env = Environment();
        env["DISPLAY"] = s_server->Display();
        s_dunst =
            Start("dunst", {"/usr/bin/dunst", "-config", WAVECYCLE_NOTIFY_DUNSTRC}, env).release();
        const bool owned =
            s_dunst != nullptr &&
            test_support::WaitUntil([] { return !s_dunst->Running() || ServiceOwned(); }, kWait);
        if (s_dunst == nullptr || !s_dunst->Running() || !owned) {
            s_skip = new std::string("dunst cannot run here: " + ReadText(*s_dir / "dunst.err"));
        }
    }

    static Outcome Dunstctl(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/usr/bin/dunstctl"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Run("dunstctl", argv, Environment());
    }

    // How many notifications dunst shows; -1 when it does not say.
    static int Displayed() {
        const Outcome count = Dunstctl({"count", "displayed"});
        return count.ExitCode() == 0 && !count.out.empty() ? std::atoi(count.out.c_str()) : -1;
    }

    static void TearDownTestSuite() {
        delete s_dunst;
        delete s_server;
        delete s_monitor;
        if (s_dir != nullptr) {
            std::error_code ignored;
            std::filesystem::remove_all(*s_dir, ignored);
        }
        delete s_dir;
        delete s_bus;
        delete s_skip;
        s_dunst = nullptr;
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
    // shown is ended by closing or clicking it.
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
        if (auto child = Start("report", argv, env)) {
            test_support::WaitUntil([&] { return !child->Running() || Displayed() > 0; }, kWait);
            if (child->Running()) {
                Dunstctl(then == Then::Close ? std::vector<std::string>{"close-all"}
                                             : std::vector<std::string>{"action", "0"});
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

    static inline std::string s_setupError;
    static inline std::string* s_skip = nullptr;
    static inline std::filesystem::path* s_dir = nullptr;
    static inline std::string* s_bus = nullptr;
    static inline xtest::Xvfb* s_server = nullptr;
    static inline Child* s_monitor = nullptr;
    static inline Child* s_dunst = nullptr;
    static inline int s_test = 0;
    static inline int s_marks = 0;
    static inline std::size_t s_seen = 0;
    static inline std::string s_recent;  // the monitor's log up to the last marker
};

// The cases that need the notification service.
class ServiceTest : public NotifyTest {
  protected:
    static void SetUpTestSuite() {
        NotifyTest::SetUpTestSuite();
        if (s_setupError.empty()) {
            StartDunst();
        }
    }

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

constexpr const char* kExplanation = "On a critical day a curve crosses its middle line.";

TEST_F(ServiceTest, OneNotificationForShownPersonsOnlyWithAnIconFileAndAClick) {
    std::vector<Notification> calls;
    const Outcome run =
        Report({"--notify", "--date", "14/3/2025", "--ahead", "0"}, kLeapStore, &calls);
    EXPECT_EQ(run.ExitCode(), 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(calls.size(), 1u) << s_recent;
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
    ASSERT_TRUE(
        test_support::WaitUntil([&] { return !run->Running() || Displayed() == 1; }, kWait));
    Dunstctl({"close-all"});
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
    // (dunst reads body markup) and the third's is not UTF-8.
    std::vector<Notification> calls;
    const Outcome run =
        Report({"--notify", "--date", "1/1/2000", "--ahead", "30", "--person", "a=1/1/2000",
                "--person", "b&<b>=2/1/2000", "--person", "c\xff=3/1/2000"},
               kLeapStore, &calls);
    EXPECT_EQ(run.ExitCode(), 0) << run.err;
    EXPECT_EQ(run.err, "") << "no GLib warning either";
    ASSERT_EQ(calls.size(), 1u) << s_recent;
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
    ASSERT_TRUE(test_support::WaitUntil(
        [] {
            return Displayed() == 1 &&
                   std::filesystem::exists(*s_dir / "runtime/wavecycle-reminder-id");
        },
        kWait));
    ASSERT_TRUE(Mark());
    auto second = Start("second", argv, env);
    ASSERT_TRUE(second);
    std::string seen;
    ASSERT_TRUE(test_support::WaitUntil(
        [&] {
            Mark();
            seen += s_recent;
            return !NotifyCalls(seen).empty() || !second->Running();
        },
        kWait));
    const std::vector<Notification> calls = NotifyCalls(seen);
    ASSERT_EQ(calls.size(), 1u) << seen;
    EXPECT_GT(calls[0].replacesId, 0) << seen;
    EXPECT_EQ(Displayed(), 1) << "replaced, not added";
    // Clicks on it reach the second run only, so the first stops waiting.
    const auto firstEnd = first->WaitForExit(kWait);
    ASSERT_TRUE(firstEnd) << "the first run still waits";
    EXPECT_TRUE(e2e::ExitedWithZero(*firstEnd)) << e2e::DescribeStatus(*firstEnd);
    EXPECT_TRUE(second->Running());
    Dunstctl({"close-all"});
    const auto secondEnd = second->WaitForExit(kWait);
    ASSERT_TRUE(secondEnd);
    EXPECT_TRUE(e2e::ExitedWithZero(*secondEnd)) << e2e::DescribeStatus(*secondEnd);

    // Another day's run adds its own.
    std::vector<Notification> other;
    Report({"--notify", "--date", "15/3/2025"}, kLeapStore, &other);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].replacesId, 0);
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
    ASSERT_TRUE(
        test_support::WaitUntil([&] { return !run->Running() || Displayed() == 1; }, kWait));
    ASSERT_TRUE(run->Running()) << "it waits for a click";
    run->Signal(SIGTERM);
    const auto status = run->WaitForExit(kWait);
    ASSERT_TRUE(status);
    EXPECT_TRUE(e2e::ExitedWithZero(*status)) << e2e::DescribeStatus(*status);
    EXPECT_EQ(ReadText(*s_dir / "report.err"), "");
    Dunstctl({"close-all"});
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
    if (s_skip != nullptr) {
        GTEST_SKIP() << *s_skip;
    }
    WriteText(m_config / "wavecycle/registry.reg", kLeapStore);
    auto env = Environment();
    env["XDG_CONFIG_HOME"] = m_config.string();
    auto run = Start("report", {WAVECYCLE_REPORT_PROGRAM, "--notify", "--date", "14/3/2025"}, env);
    ASSERT_TRUE(run);
    // The desktop's service comes 3 s after the run, as after a login.
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(run->Running()) << ReadText(*s_dir / "report.err");
    StartDunst();
    ASSERT_EQ(s_skip, nullptr) << *s_skip;
    ASSERT_TRUE(
        test_support::WaitUntil([&] { return !run->Running() || Displayed() == 1; }, kWait));
    Dunstctl({"close-all"});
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
