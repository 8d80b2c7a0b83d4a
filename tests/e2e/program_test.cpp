#include "program_test.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "chart_layout.h"
#include "registry_text.h"

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kScale = 2;

}  // namespace

void ProgramTest::SetUp() {
    if (WantsDisplay()) {
        for (const char* tool : {"Xvfb", "xdotool"}) {
            if (!xtest::OnPath(tool)) {
                GTEST_SKIP() << tool << " is not installed (Debian packages xvfb and xdotool; "
                             << "scripts/setup installs them)";
            }
        }
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/wavecycle-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "cannot make a test folder";
    m_dir = pattern;
    for (const char* sub : {"/config", "/runtime", "/home"}) {
        ASSERT_EQ(mkdir((m_dir + sub).c_str(), 0700), 0) << m_dir << sub;
    }
    if (WantsDisplay()) {
        std::string error;
        m_server = xtest::Xvfb::Start(&error, Screen());
        ASSERT_NE(m_server, nullptr) << error;
        m_env = std::make_unique<xtest::EnvOverride>();
        m_env->Set("DISPLAY", m_server->Display().c_str());
        m_client = std::make_unique<xtest::Client>(m_server->Display());
        ASSERT_TRUE(m_client->Connected()) << "cannot connect to " << m_server->Display();
    }
}

void ProgramTest::TearDown() {
    if (HasFailure() && !m_dir.empty()) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir, ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".err") || name.ends_with(".out")) {
                const auto text = ReadText(entry.path().string());
                if (text && !text->empty()) {
                    std::printf("--- %s:\n%s\n", name.c_str(), text->c_str());
                }
            }
        }
        if (const auto config = ReadText(ConfigFile())) {
            std::printf("--- registry.reg:\n%s\n", config->c_str());
        }
    }
    m_program.reset();
    m_client.reset();
    m_env.reset();
    m_server.reset();
    if (!m_dir.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
}

void ProgramTest::WriteConfig(const std::string& text) {
    mkdir(ConfigDir().c_str(), 0700);
    ASSERT_TRUE(WriteText(ConfigFile(), text)) << ConfigFile();
}

std::string ProgramTest::ReadConfig() const {
    return ReadText(ConfigFile()).value_or("(no file)");
}

std::map<std::string, std::string> ProgramTest::Environment() const {
    std::map<std::string, std::string> env = {
        {"PATH", "/usr/local/bin:/usr/bin:/bin"},    {"HOME", m_dir + "/home"},
        {"XDG_CONFIG_HOME", m_dir + "/config"},      {"XDG_RUNTIME_DIR", m_dir + "/runtime"},
        {"WAVECYCLE_SCALE", std::to_string(kScale)},
    };
    if (m_server) {
        env["DISPLAY"] = m_server->Display();
    }
    // TZ too, where set: NOW reads the local date, and the tests compare it with their own.
    for (const char* name :
         {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "TZ"}) {
        if (const char* value = std::getenv(name)) {
            env[name] = value;
        }
    }
    return env;
}

std::unique_ptr<Child> ProgramTest::Launch(const std::string& name,
                                           const std::map<std::string, std::string>& env,
                                           std::vector<std::string> argv) {
    if (argv.empty()) {
        argv.push_back(WAVECYCLE_PROGRAM);
    }
    std::string error;
    auto child =
        Child::Start(argv, env, m_dir + "/" + name + ".out", m_dir + "/" + name + ".err", &error);
    EXPECT_NE(child, nullptr) << error;
    return child;
}

bool ProgramTest::StartProgram(std::vector<std::string> argv) {
    return StartProgram(Environment(), std::move(argv));
}

bool ProgramTest::StartProgram(const std::map<std::string, std::string>& env,
                               std::vector<std::string> argv) {
    m_program = Launch("program", env, std::move(argv));
    if (!m_program) {
        return false;
    }
    // In slices, so that a program that ended at once is not waited for.
    const auto deadline = Clock::now() + kLongWait;
    while (m_window == 0 && m_program->Running() && Clock::now() < deadline) {
        m_window = m_client->FindWindow("Wavecycle", 1s);
    }
    if (m_window == 0) {
        ADD_FAILURE() << "the program's window did not appear"
                      << (m_program->Running() ? "" : "; the program ended");
        return false;
    }
    int width = 0;
    int height = 0;
    if (!m_client->Size(m_window, &width, &height) || width != 240 * kScale ||
        height != 320 * kScale) {
        ADD_FAILURE() << "the window is " << width << " x " << height << ", not " << 240 * kScale
                      << " x " << 320 * kScale;
        return false;
    }
    // The first frame: a strip's colour stands where a black window has none.
    Picture first;
    if (!WaitForPicture([](const Picture& p) { return p.Share({0, 0, 4, 300}, kRowStrip) > 0; },
                        &first)) {
        ADD_FAILURE() << "no frame was shown: " << first.Describe({0, 0, 240, 320});
        return false;
    }
    return true;
}

std::string ProgramTest::Output(const std::string& name, const char* stream) const {
    return ReadText(m_dir + "/" + name + "." + stream).value_or("");
}

bool ProgramTest::Shot(Picture* picture) {
    xtest::Snapshot snapshot;
    if (!m_client->Read(m_window, &snapshot)) {
        return false;
    }
    *picture = Picture(std::move(snapshot));
    return picture->Valid();
}

bool ProgramTest::WaitForPicture(const std::function<bool(const Picture&)>& ok, Picture* last,
                                 std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        Picture picture;
        if (Shot(&picture)) {
            const bool done = ok(picture);
            *last = std::move(picture);
            if (done) {
                return true;
            }
        }
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(30ms);
    }
}

bool ProgramTest::Tap(int x, int y) {
    int width = 0;
    int height = 0;
    if (!m_client->Size(m_window, &width, &height)) {
        return false;
    }
    const Placement place = Placement::For(width, height);
    if (place.factor == 0) {
        return false;
    }
    return xtest::Xdotool("mousemove --window " + std::to_string(m_window) + " " +
                          std::to_string(place.WindowX(x)) + " " +
                          std::to_string(place.WindowY(y)) + " click 1");
}

bool ProgramTest::TapUntil(int x, int y, const std::function<bool(const Picture&)>& ok,
                           Picture* last) {
    if (!Tap(x, y)) {
        ADD_FAILURE() << "xdotool could not click at (" << x << "," << y << ")";
        return false;
    }
    return WaitForPicture(ok, last);
}

bool ProgramTest::KillServer(int signalNumber) {
    m_client.reset();
    return m_server && m_server->Stop(signalNumber, 10s);
}

bool ProgramTest::WaitForExit(int* status, std::chrono::milliseconds limit) {
    const auto result = m_program->WaitForExit(limit);
    if (!result) {
        ADD_FAILURE() << "the program still runs after " << limit.count() << " ms";
        return false;
    }
    *status = *result;
    return true;
}

}  // namespace e2e
