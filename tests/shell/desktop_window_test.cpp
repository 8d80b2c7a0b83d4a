// The shell in a real desktop window: the platform with the SDL host under a private X server.
// A click on the window reaches OnPenDown as the device point under it, what DrawFrame drew
// shows scaled in the window, and the window's close button ends the run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/sdl/sdl_host.h"
#include "platform/resources.h"
#include "platform/testing.h"
#include "shell/full_screen_app.h"
#include "tests/platform/sdl/x_display.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kScale = 2;

class PatternApp : public CFullScreenApp {
  public:
    using CFullScreenApp::CFullScreenApp;

    // Left half red, right half blue.
    HRESULT DrawFrame(CGapiSurface& backBuffer, DWORD) override {
        RECT left{0, 0, 120, 320};
        RECT right{120, 0, 240, 320};
        backBuffer.FillRect(&left, 0xFF0000, 0, nullptr);
        backBuffer.FillRect(&right, 0x0000FF, 0, nullptr);
        frames.fetch_add(1);
        return S_OK;
    }
    HRESULT OnPenDown(LONG x, LONG y) override {
        std::lock_guard lock(mutex);
        taps.push_back(POINT{x, y});
        return S_OK;
    }
    std::vector<POINT> Taps() {
        std::lock_guard lock(mutex);
        return taps;
    }
    void Quit() { RequestQuit(); }

    std::atomic<int> frames{0};

  private:
    std::mutex mutex;
    std::vector<POINT> taps;
};

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(DesktopWindow, TapsReachTheShellFramesShowAndTheCloseButtonEndsTheRun) {
    if (!xtest::OnPath("Xvfb") || !xtest::OnPath("xdotool")) {
        GTEST_SKIP() << "Xvfb and xdotool are needed (Debian packages xvfb and xdotool; "
                        "scripts/setup installs them)";
    }
    std::string error;
    auto server = xtest::Xvfb::Start(&error);
    ASSERT_NE(server, nullptr) << error;
    setenv("DISPLAY", server->Display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");

    host::InstallHost(std::make_unique<host::SdlHost>(kScale));
    platform::testing::ResetDevice();
    static const ResourceTable kNoResources{nullptr, 0};
    APPCONFIG config{};
    config.hInstance = InstanceFromResourceTable(&kNoResources);
    config.pszTitle = L"Wavecycle";
    config.dwFrameRate = 20;
    config.dwOpenFlags = 0x1000;
    config.dwDisplayMode = 1;
    config.nIconId = 101;
    PatternApp app(config);

    // The user, on a thread of its own while Run pumps the window on this one. Connected here:
    // the host sets its start environment while it opens the window, and Xlib reads the
    // environment while it connects.
    xtest::Client client(server->Display());
    std::atomic<bool> shown{false};
    std::atomic<bool> closed{false};
    std::thread user([&] {
        const unsigned long window = client.FindWindow("Wavecycle", 5s);
        if (window != 0) {
            shown = WaitFor([&] {
                xtest::Snapshot shot;
                return client.Read(window, &shot) && shot.width == 240 * kScale &&
                       shot.At(10, 10) == 0xFF0000 && shot.At(240 * kScale - 10, 10) == 0x0000FF;
            });
            // Window pixel (201, 101) at scale 2 is device point (100, 50).
            xtest::Xdotool("mousemove --window " + std::to_string(window) + " 201 101 click 1");
            WaitFor([&] { return !app.Taps().empty(); });
            closed = client.SendDeleteWindow(window);
        }
        // Whatever happened above, the run must end.
        if (!WaitFor([&] { return !client.Exists(window); }, 5s)) {
            app.Quit();
        }
    });
    const HRESULT result = app.Run();
    user.join();
    host::InstallHost(nullptr);

    EXPECT_EQ(result, S_OK);
    EXPECT_TRUE(shown) << "the frame did not show scaled in the window";
    EXPECT_GT(app.frames.load(), 0);
    const std::vector<POINT> taps = app.Taps();
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].x, 100);
    EXPECT_EQ(taps[0].y, 50);
    EXPECT_TRUE(closed);
}

}  // namespace
