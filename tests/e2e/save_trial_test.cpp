// The real program killed while it saves: it loaded set A, another program replaced the file by
// set B while it ran, and SIGTERM starts its save of A over B; SIGKILL lands at a random moment
// inside that save. The file must then hold A or B whole, never some values of each. Headless:
// no display needed. Trials run side by side, each worker with folders of its own.
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "program_test.h"
#include "registry_text.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

class SaveTrial : public ProgramTest {
  protected:
    bool WantsDisplay() const override { return false; }
};

std::map<std::string, std::string> SetValues(int base) {
    std::map<std::string, std::string> values;
    for (int i = 0; i < 4; ++i) {
        values["Day_" + std::to_string(i)] =
            std::to_string(base + i) + "/" + std::to_string(i + 1) + "/19" + std::to_string(base);
        values["disp_" + std::to_string(i)] = std::to_string(base + i);
    }
    return values;
}

// Lines of the user's own, kept by every save: many other programs' keys, as a shared store
// holds, which also make the save long enough to aim a kill into on a loaded machine.
const std::string kOwnLines = [] {
    std::string lines = "; mine\n";
    for (int k = 0; k < 5000; ++k) {
        lines += "\n[HKEY_CURRENT_USER\\Software\\Other\\Program" + std::to_string(k) + "]\n";
        lines += "\"Setting\"=\"value " + std::to_string(k) + " of another program\"\n";
        lines += "\"Count\"=dword:" + std::to_string(10000000 + k) + "\n";
    }
    return lines;
}();

enum class Outcome { OldSet, NewSet, Mixed, Broken };

Outcome Classify(const std::string& text) {
    if (text.rfind("REGEDIT4", 0) != 0 || text.find(kOwnLines) == std::string::npos) {
        return Outcome::Broken;
    }
    const auto values = KeyValues(text);
    if (values == SetValues(60)) {
        return Outcome::NewSet;
    }
    return values == SetValues(80) ? Outcome::OldSet : Outcome::Mixed;
}

// What the folder's watch saw: the save opening the lock file (its first step) and the new file
// renamed into place (its last).
struct Seen {
    std::optional<Clock::time_point> lockOpened;
    std::optional<Clock::time_point> lastRename;
};

void ReadEvents(int fd, Seen& seen) {
    alignas(inotify_event) char buffer[8192];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        const auto now = Clock::now();
        for (char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            const std::string name = event->len > 0 ? event->name : "";
            if ((event->mask & IN_OPEN) && name == "registry.reg.lock" && !seen.lockOpened) {
                seen.lockOpened = now;
            }
            if ((event->mask & IN_MOVED_TO) && name == "registry.reg") {
                seen.lastRename = now;
            }
            p += sizeof(inotify_event) + event->len;
        }
    }
}

struct Figures {
    int killedBeforeRename = 0;  // ended by the SIGKILL before the new file was renamed in
    int killedAfterRename = 0;
    int endedFirst = 0;  // the program had ended before the SIGKILL came
    int oldSet = 0;
    int newSet = 0;
    int mixed = 0;
    int broken = 0;
    long longestSaveMicros = 0;
    std::string failure;  // a trial that could not be run as planned
};

class Worker {
  public:
    Worker(std::string dir, std::map<std::string, std::string> env, unsigned seed)
        : m_dir(std::move(dir)), m_env(std::move(env)), m_random(seed) {}

    // `calibrations` trials with SIGTERM alone measure how long a save takes; then trials with
    // a SIGKILL at a random moment within that time, until `wantedInside` of them landed inside
    // the save or the time is up. The aim follows the median save seen so far, as one slow save
    // under load would otherwise send most kills past the end.
    Figures Run(int calibrations, int wantedInside, Clock::time_point lastKill) {
        Figures figures;
        for (const char* sub : {"/config", "/config/wavecycle", "/runtime", "/home"}) {
            mkdir((m_dir + sub).c_str(), 0700);
        }
        m_env["HOME"] = m_dir + "/home";
        m_env["XDG_CONFIG_HOME"] = m_dir + "/config";
        m_env["XDG_RUNTIME_DIR"] = m_dir + "/runtime";
        m_env["WAVECYCLE_HOST"] = "headless";
        m_env["WAVECYCLE_SNAPSHOT"] = m_dir + "/frame.png";
        m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_watch < 0 ||
            inotify_add_watch(m_watch, Folder().c_str(), IN_OPEN | IN_MOVED_TO) < 0) {
            figures.failure = "no inotify watch";
            return figures;
        }
        for (int t = 0; t < calibrations && figures.failure.empty(); ++t) {
            Trial(std::nullopt, figures);
        }
        while (figures.failure.empty() && Clock::now() < lastKill &&
               figures.killedBeforeRename + figures.killedAfterRename < wantedInside) {
            // Past the end now and then too: a save that is over must also be whole.
            Trial(std::uniform_int_distribution<long>(0, MedianSave() * 5 / 4)(m_random), figures);
        }
        close(m_watch);
        return figures;
    }

  private:
    std::string Folder() const { return m_dir + "/config/wavecycle"; }
    std::string File() const { return Folder() + "/registry.reg"; }

    long MedianSave() {
        std::vector<long> sorted = m_saves;
        std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
        return sorted[sorted.size() / 2];
    }

    void Trial(std::optional<long> killAfterMicros, Figures& figures) {
        const std::string setB = FileWith(SetValues(80)) + kOwnLines;
        unlink((m_dir + "/frame.png").c_str());
        if (!WriteText(File(), FileWith(SetValues(60)) + kOwnLines)) {
            figures.failure = "cannot write set A";
            return;
        }
        std::string error;
        auto program = Child::Start({WAVECYCLE_PROGRAM}, m_env, m_dir + "/program.out",
                                    m_dir + "/program.err", &error);
        if (!program) {
            figures.failure = error;
            return;
        }
        // Its first frame: set A is loaded.
        struct stat st{};
        const auto until = Clock::now() + kLongWait;
        while (stat((m_dir + "/frame.png").c_str(), &st) != 0 && program->Running() &&
               Clock::now() < until) {
            std::this_thread::sleep_for(2ms);
        }
        if (!program->Running()) {
            figures.failure = "the program ended before its first frame";
            return;
        }
        if (!WriteText(Folder() + "/other.tmp", setB) ||
            rename((Folder() + "/other.tmp").c_str(), File().c_str()) != 0) {
            figures.failure = "cannot put set B in place";
            return;
        }
        Seen seen;
        ReadEvents(m_watch, seen);  // our own replacement's events
        seen = Seen{};
        program->Signal(SIGTERM);
        const auto limit = Clock::now() + kLongWait;
        while (!seen.lockOpened && program->Running() && Clock::now() < limit) {
            pollfd p{m_watch, POLLIN, 0};
            poll(&p, 1, 5);
            ReadEvents(m_watch, seen);
        }
        if (!seen.lockOpened) {
            figures.failure = "no save began after SIGTERM";
            return;
        }
        if (killAfterMicros) {
            std::this_thread::sleep_until(*seen.lockOpened +
                                          std::chrono::microseconds(*killAfterMicros));
            program->Signal(SIGKILL);
        }
        while (program->Running() && Clock::now() < limit) {
            pollfd p{m_watch, POLLIN, 0};
            poll(&p, 1, 5);
            ReadEvents(m_watch, seen);
        }
        ReadEvents(m_watch, seen);
        const auto status = program->WaitForExit(0ms);
        if (!status) {
            figures.failure = "the program did not end after SIGTERM";
            return;
        }
        const bool killed = WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL;
        if (!killed && seen.lastRename) {
            const long micros = std::chrono::duration_cast<std::chrono::microseconds>(
                                    *seen.lastRename - *seen.lockOpened)
                                    .count();
            m_saves.push_back(micros);
            figures.longestSaveMicros = std::max(figures.longestSaveMicros, micros);
        }
        if (!killAfterMicros) {
            if (!ExitedWithZero(*status) || !seen.lastRename) {
                figures.failure = "a save after SIGTERM alone failed: " + DescribeStatus(*status);
                return;
            }
            if (Classify(ReadText(File()).value_or("")) != Outcome::NewSet) {
                figures.failure =
                    "a save after SIGTERM alone left " + ReadText(File()).value_or("");
            }
            return;
        }
        if (!killed) {
            ++figures.endedFirst;
        } else if (seen.lastRename) {
            ++figures.killedAfterRename;
        } else {
            ++figures.killedBeforeRename;
        }
        const Outcome outcome = Classify(ReadText(File()).value_or(""));
        if (outcome == (seen.lastRename ? Outcome::OldSet : Outcome::NewSet)) {
            figures.failure = "the file does not match whether the new one was renamed in";
        }
        switch (outcome) {
            case Outcome::OldSet:
                ++figures.oldSet;
                break;
            case Outcome::NewSet:
                ++figures.newSet;
                break;
            case Outcome::Mixed:
                ++figures.mixed;
                break;
            case Outcome::Broken:
                ++figures.broken;
                break;
        }
    }

    std::string m_dir;
    std::map<std::string, std::string> m_env;
    std::mt19937 m_random;
    int m_watch = -1;
    std::vector<long> m_saves;  // whole saves measured, in microseconds
};

TEST_F(SaveTrial, AKillInsideTheSaveLeavesTheOldSetOrTheNewSetWhole) {
    constexpr int kWorkers = 8;
    constexpr int kCalibrations = 2;
    constexpr int kWantedInside = 13;  // 104 in all
    // Most runs take a few seconds; a loaded machine gets the time to aim.
    const auto lastKill = Clock::now() + 120s;
    std::vector<Figures> results(kWorkers);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w) {
        const std::string dir = Dir() + "/w" + std::to_string(w);
        ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
        threads.emplace_back([&results, w, dir, lastKill, env = Environment()] {
            Worker worker(dir, env, 1000u + static_cast<unsigned>(w));
            results[static_cast<std::size_t>(w)] =
                worker.Run(kCalibrations, kWantedInside, lastKill);
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    Figures all;
    for (const Figures& f : results) {
        EXPECT_EQ(f.failure, "");
        all.killedBeforeRename += f.killedBeforeRename;
        all.killedAfterRename += f.killedAfterRename;
        all.endedFirst += f.endedFirst;
        all.oldSet += f.oldSet;
        all.newSet += f.newSet;
        all.mixed += f.mixed;
        all.broken += f.broken;
        all.longestSaveMicros = std::max(all.longestSaveMicros, f.longestSaveMicros);
    }
    std::printf(
        "%d SIGKILLs aimed into the save (which took up to %ld us): %d before its rename, %d "
        "after it, %d after the end; files: %d old set, %d new set, %d mixed, %d broken\n",
        all.killedBeforeRename + all.killedAfterRename + all.endedFirst, all.longestSaveMicros,
        all.killedBeforeRename, all.killedAfterRename, all.endedFirst, all.oldSet, all.newSet,
        all.mixed, all.broken);
    EXPECT_EQ(all.mixed, 0);
    EXPECT_EQ(all.broken, 0);
    EXPECT_GE(all.killedBeforeRename + all.killedAfterRename, kWorkers * kWantedInside)
        << "too few kills landed inside the save";
}

// A store that is not a registry file at start: one line names the copy kept and says that the
// defaults are shown; the exit's save then writes the defaults and copies nothing again.
TEST_F(SaveTrial, AStoreUnreadableAtStartIsKeptAsideWithOneLine) {
    const std::string bad = FileWith(SetValues(60)) + std::string(1, '\0') + "\n";
    WriteConfig(bad);
    auto env = Environment();
    env["WAVECYCLE_HOST"] = "headless";
    env["WAVECYCLE_SNAPSHOT"] = Dir() + "/frame.png";
    auto program = Launch("program", env);
    ASSERT_NE(program, nullptr);
    struct stat st{};
    const auto until = Clock::now() + kLongWait;
    while (stat((Dir() + "/frame.png").c_str(), &st) != 0 && program->Running() &&
           Clock::now() < until) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(program->Signal(SIGTERM));
    const auto status = program->WaitForExit(kLongWait);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(ExitedWithZero(*status)) << DescribeStatus(*status);

    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(ConfigDir())) {
        if (entry.path().filename().string().rfind("registry.reg.bad-", 0) == 0) {
            copies.push_back(entry.path().string());
        }
    }
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadText(copies[0]), bad);
    EXPECT_EQ(Output("program"), "Wavecycle: could not read the dates in " + ConfigFile() +
                                     ": not a registry file (it holds a NUL byte); it is kept as " +
                                     copies[0] + " and the defaults are shown.\n");
    EXPECT_EQ(KeyValues(ReadConfig()), FirstStartValues());
}

}  // namespace
}  // namespace e2e
