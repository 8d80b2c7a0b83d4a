// A test of the real program: its own folder (config, runtime and home), its own X server,
// the program started in it with a known window scale, clicks at device points and pictures of
// the window. Every wait is a bounded poll.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child.h"
#include "picture.h"
#include "tests/platform/sdl/env_override.h"
#include "tests/platform/sdl/x_display.h"

namespace e2e {

using namespace std::chrono_literals;

// Generous: a loaded two-core machine, or a sanitizer build, is slow to start the program.
inline constexpr std::chrono::milliseconds kLongWait = 30s;

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // False for a test that runs the program with no display at all.
    virtual bool WantsDisplay() const { return true; }
    // The test's X screen, as Xvfb's -screen takes it.
    virtual std::string Screen() const { return "2048x2048x24"; }

    const std::string& Dir() const { return m_dir; }
    std::string ConfigDir() const { return m_dir + "/config/wavecycle"; }
    std::string ConfigFile() const { return ConfigDir() + "/registry.reg"; }
    // Writes the registry file before the program starts.
    void WriteConfig(const std::string& text);
    std::string ReadConfig() const;

    // The program's environment: nothing of the test's own but the sanitizers' options.
    std::map<std::string, std::string> Environment() const;
    // Starts build/wavecycle (or argv) with that environment; output goes to <name>.out/.err.
    std::unique_ptr<Child> Launch(const std::string& name,
                                  const std::map<std::string, std::string>& env,
                                  std::vector<std::string> argv = {});
    // Launch("program", ...), then its window at the known scale and its first picture.
    bool StartProgram(std::vector<std::string> argv = {});
    bool StartProgram(const std::map<std::string, std::string>& env,
                      std::vector<std::string> argv = {});
    std::string Output(const std::string& name, const char* stream = "err") const;

    // The program's top-level window, once it is mapped.
    unsigned long Window() const { return m_window; }
    bool Shot(Picture* picture);
    // Polls pictures of the window until ok holds; *last is the last one seen.
    bool WaitForPicture(const std::function<bool(const Picture&)>& ok, Picture* last,
                        std::chrono::milliseconds limit = kLongWait);
    // A left click at the device point, mapped as the window shows the picture.
    bool Tap(int x, int y);
    // Taps and waits for the picture that shows the tap's effect.
    bool TapUntil(int x, int y, const std::function<bool(const Picture&)>& ok, Picture* last);
    // The program's exit status, or a failure when it runs on past the limit.
    bool WaitForExit(int* status, std::chrono::milliseconds limit = kLongWait);

    // Ends the test's X server with that signal while the program runs (the test's own
    // connection goes first); false when the server stays.
    bool KillServer(int signalNumber);

    xtest::Client& Client() { return *m_client; }
    const std::string& DisplayName() const { return m_server->Display(); }
    Child* Program() { return m_program.get(); }

  private:
    std::string m_dir;
    std::unique_ptr<xtest::Xvfb> m_server;
    std::unique_ptr<xtest::EnvOverride> m_env;  // xdotool finds the server by DISPLAY
    std::unique_ptr<xtest::Client> m_client;
    std::unique_ptr<Child> m_program;
    unsigned long m_window = 0;
};

}  // namespace e2e
