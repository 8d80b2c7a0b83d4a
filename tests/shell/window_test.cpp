// The main window's procedure: pen and key messages, holding the foreground, the full-screen
// switch, and the hide and come-back around a running frame thread.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shell_test_support.h"

namespace shell_test {
namespace {

using gfx::testing::CallCount;
using gfx::testing::Operation;
using Strings = std::vector<std::string>;

LPARAM Point(unsigned x, unsigned y) {
    return static_cast<LPARAM>(x | (y << 16));
}

LRESULT PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// Dispatches this thread's messages until `condition` holds or a few seconds pass.
bool PumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_ALLINPUT, 0);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

class MainWindowTest : public ShellTest {
  protected:
    // The window and the display as Run's first steps leave them, with no frame thread.
    void Open(RecordingApp& app) {
        ASSERT_EQ(app.CreateMainWindow(), S_OK);
        ASSERT_EQ(app.InitDisplay(), S_OK);
    }
    void Close(RecordingApp& app) {
        app.ShutdownDisplay();
        app.FinishRun();
    }
};

struct MessageCase {
    const char* name;
    bool active;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    const char* hook;  // nullptr: no hook is called
    unsigned x, y;     // the screen point the hook's point is converted from
};

TEST_F(MainWindowTest, PenAndKeyMessagesReachTheirHooks) {
    const MessageCase cases[] = {
        {"move", true, WM_MOUSEMOVE, 0, Point(10, 20), "OnPenMove", 10, 20},
        {"move while hidden", false, WM_MOUSEMOVE, 0, Point(10, 20), nullptr, 0, 0},
        {"down while hidden", false, WM_LBUTTONDOWN, 1, Point(10, 20), "OnPenDown", 10, 20},
        {"up while hidden", false, WM_LBUTTONUP, 0, Point(200, 300), "OnPenUp", 200, 300},
        {"unsigned halves", true, WM_LBUTTONDOWN, 1, static_cast<LPARAM>(0xFFFF0010u), "OnPenDown",
         0x10, 0xFFFF},
        {"double tap", true, WM_LBUTTONDBLCLK, 1, Point(5, 6), "OnPenDoubleTap", 5, 6},
        {"key", true, WM_KEYDOWN, VK_UP, 1, "OnKeyPress", 0, 0},
        {"key repeat", true, WM_KEYDOWN, VK_UP, static_cast<LPARAM>(0x40000001u), nullptr, 0, 0},
        {"key up while hidden", false, WM_KEYUP, VK_UP, static_cast<LPARAM>(0xC0000001u),
         "OnKeyRelease", 0, 0},
    };
    RecordingApp app;
    Open(app);
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = app.Calls().size();
        app.m_bActive = c.active ? TRUE : FALSE;
        const LRESULT result = SendMessageW(app.m_hWnd, c.message, c.wParam, c.lParam);
        app.m_bActive = TRUE;
        const std::vector<Call> calls = app.Calls();
        if (c.hook == nullptr) {
            EXPECT_EQ(calls.size(), before);
            continue;
        }
        EXPECT_EQ(result, 0);
        ASSERT_EQ(calls.size(), before + 1);
        const Call& call = calls.back();
        EXPECT_EQ(call.hook, c.hook);
        if (c.message == WM_KEYDOWN || c.message == WM_KEYUP) {
            EXPECT_EQ(call.a, VK_UP);
        } else {
            POINT expected{static_cast<LONG>(c.x), static_cast<LONG>(c.y)};
            app.m_display.DeviceToLogical(&expected);
            EXPECT_EQ(call.a, expected.x);
            EXPECT_EQ(call.b, expected.y);
        }
    }
    Close(app);
}

TEST_F(MainWindowTest, HeldKeyGivesOnePressAndOneRelease) {
    RecordingApp app;
    Open(app);
    Host().InjectKey(VK_UP, true);
    Host().InjectKey(VK_UP, true, true);
    Host().InjectKey(VK_UP, true, true);
    Host().InjectKey(VK_UP, false);
    EXPECT_TRUE(PumpUntil([&] { return app.Count("OnKeyRelease") == 1; }));
    EXPECT_EQ(app.HookNames(), (Strings{"OnKeyPress", "OnKeyRelease"}));
    for (const Call& call : app.Calls()) {
        EXPECT_EQ(call.a, VK_UP);
    }
    Close(app);
}

TEST_F(MainWindowTest, ForegroundIsTakenBackUntilTheRunIsQuitting) {
    RecordingApp app;
    Open(app);
    WNDCLASSW otherClass{};
    otherClass.lpfnWndProc = PlainWindowProc;
    otherClass.hInstance = TestInstance();
    otherClass.lpszClassName = L"Other";
    ASSERT_NE(RegisterClassW(&otherClass), 0);
    HWND other = CreateWindowExW(0, L"Other", L"Other", WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                 nullptr, TestInstance(), nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(GetForegroundWindow(), app.m_hWnd);  // the new window's activation was undone

    SetForegroundWindow(other);
    EXPECT_EQ(GetForegroundWindow(), app.m_hWnd);

    app.RequestQuit();
    SetForegroundWindow(other);
    EXPECT_EQ(GetForegroundWindow(), other);
    Close(app);
}

TEST_F(MainWindowTest, FullScreenOrdersAndTheTaskbarItTouches) {
    using platform::testing::Taskbar;
    struct Case {
        const char* name;
        Taskbar taskbar;
        const char* touched;  // nullptr: no taskbar window
    };
    const Case cases[] = {
        {"HHTaskbar", Taskbar::HHTaskbar, "HHTaskbar"},
        {"Tray", Taskbar::Tray, "Tray"},
        {"both", Taskbar::Both, "HHTaskbar"},
        {"none", Taskbar::None, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(c.taskbar);
        RecordingApp app;
        ASSERT_EQ(app.CreateMainWindow(), S_OK);
        HWND window = app.m_hWnd;
        MoveWindow(window, 5, 7, 100, 50, TRUE);

        const std::size_t from = Host().Snapshots().size();
        EXPECT_EQ(RecordingApp::SetFullScreen(window, TRUE), S_OK);
        RECT rect{};
        ASSERT_TRUE(GetWindowRect(window, &rect));
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right, 240);
        EXPECT_EQ(rect.bottom, 320);
        EXPECT_EQ(platform::testing::FullScreenState(window), 0x2Au);
        EXPECT_EQ(RecordingApp::SetFullScreen(window, FALSE), S_OK);
        EXPECT_EQ(platform::testing::FullScreenState(window), 0x15u);

        Strings expected = {"FullScreen 0x2a", "WindowMoved 0,0,240,320", "FullScreen 0x15"};
        if (c.touched != nullptr) {
            expected.insert(expected.begin() + 1, std::string("TaskbarHidden ") + c.touched);
            expected.insert(expected.begin() + 3, std::string("TaskbarShown ") + c.touched);
        }
        const std::vector<Snapshot> all = Host().Snapshots();
        EXPECT_EQ(
            ScreenEvents(std::vector<Snapshot>(all.begin() + static_cast<long>(from), all.end())),
            expected);
        app.FinishRun();
    }
}

// A hide requested by the program, a tap while hidden, and the window activated again.
TEST_F(MainWindowTest, HideAndComeBackRunInTheirOrder) {
    RecordingApp app;
    Host().watched = &app;
    std::atomic<HWND> window{nullptr};
    std::vector<DWORD> flags;  // frame thread only, read after Run
    int comeBackFrame = -1;
    int resumesAtComeBack = -1;
    app.script = [&](RecordingApp& self, int frame, DWORD frameFlags) {
        flags.push_back(frameFlags);
        if (frame == 0) {
            window = self.m_hWnd;
            self.RequestHide();
        }
        if ((frameFlags & CFullScreenApp::kFrameAfterIdle) != 0 && comeBackFrame < 0) {
            comeBackFrame = frame;
            resumesAtComeBack = CallCount(Operation::ResumeDisplay);
        } else if (comeBackFrame >= 0) {
            self.RequestQuit();
        }
        return S_OK;
    };

    std::atomic<bool> hidden{false};
    std::atomic<bool> tapped{false};
    std::atomic<bool> back{false};
    int framesAtHide = 0, framesBeforeComeBack = 0, flipsAtHide = 0, flipsBeforeComeBack = 0;
    std::thread helper([&] {
        // Let the run end whatever goes wrong, so the test cannot hang.
        auto release = [&] {
            app.RequestQuit();
            SetEvent(app.m_hThreadIdle);
        };
        hidden = WaitUntil([&] { return CallCount(Operation::SuspendDisplay) == 1; });
        if (!hidden) {
            return release();
        }
        framesAtHide = app.Frames();
        flipsAtHide = CallCount(Operation::Flip);
        PostMessageW(window, WM_HIDEAPP, 0, 0);  // already hidden: no second hide, no wait
        PostMessageW(window, WM_MOUSEMOVE, 0, Point(11, 12));
        PostMessageW(window, WM_LBUTTONDOWN, 1, Point(11, 12));
        PostMessageW(window, WM_LBUTTONUP, 0, Point(11, 12));
        tapped = WaitUntil([&] { return app.Count("OnPenUp") == 1; });
        if (!tapped) {
            return release();
        }
        // Nothing is drawn or flipped while hidden, even across several idle polls.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        framesBeforeComeBack = app.Frames();
        flipsBeforeComeBack = CallCount(Operation::Flip);
        SetForegroundWindow(window);
        back = WaitUntil([&] { return app.m_bActive.load() == 1; });
        if (!back) {
            release();
        }
    });
    EXPECT_EQ(app.Run(), S_OK);
    helper.join();
    Host().watched = nullptr;
    ASSERT_TRUE(hidden);
    ASSERT_TRUE(tapped);
    ASSERT_TRUE(back);

    EXPECT_EQ(framesBeforeComeBack, framesAtHide);
    EXPECT_EQ(flipsBeforeComeBack, flipsAtHide);
    EXPECT_EQ(app.Count("OnPenMove"), 0);
    EXPECT_EQ(app.Count("OnPenDown"), 1);
    EXPECT_EQ(CallCount(Operation::SuspendDisplay), 1);
    EXPECT_EQ(CallCount(Operation::ResumeDisplay), 1);
    EXPECT_EQ(resumesAtComeBack, 1);  // the display ran again before the first draw
    EXPECT_EQ(app.m_bHiding.load(), 1);
    EXPECT_TRUE(MessageBoxTexts().empty());

    // Only the first frame after the idle carries the flag.
    ASSERT_GE(comeBackFrame, 1);
    ASSERT_EQ(flags.size(), static_cast<std::size_t>(comeBackFrame) + 2);
    for (std::size_t i = 0; i < flags.size(); ++i) {
        EXPECT_EQ((flags[i] & CFullScreenApp::kFrameAfterIdle) != 0,
                  i == static_cast<std::size_t>(comeBackFrame))
            << "frame " << i;
    }

    const std::vector<Snapshot> screen =
        SnapshotsOf({host::DeviceChange::FullScreen, host::DeviceChange::TaskbarHidden,
                     host::DeviceChange::TaskbarShown, host::DeviceChange::WindowMoved,
                     host::DeviceChange::WindowMinimised, host::DeviceChange::WindowDestroyed});
    const Strings expected = {
        // start-up
        "FullScreen 0x2a", "TaskbarHidden HHTaskbar", "WindowMoved 0,0,240,320",
        // hide
        "TaskbarShown HHTaskbar", "FullScreen 0x15", "WindowMinimised",
        // come back
        "FullScreen 0x2a", "TaskbarHidden HHTaskbar", "WindowMoved 0,0,240,320",
        // end of the run
        "TaskbarShown HHTaskbar", "FullScreen 0x15", "WindowDestroyed"};
    ASSERT_EQ(ScreenEvents(screen), expected);
    // The hide: inactive and hiding before the screen is given up, suspended after minimising.
    for (std::size_t i = 3; i <= 5; ++i) {
        EXPECT_EQ(screen[i].active, 0) << i;
        EXPECT_EQ(screen[i].hiding, 1) << i;
        EXPECT_EQ(screen[i].suspends, 0) << i;
    }
    // The come-back: still inactive and not resumed while the screen is taken back.
    for (std::size_t i = 6; i <= 8; ++i) {
        EXPECT_EQ(screen[i].active, 0) << i;
        EXPECT_EQ(screen[i].resumes, 0) << i;
        EXPECT_EQ(screen[i].suspends, 1) << i;
    }
}

// Posts WM_HIDEAPP to itself as soon as a come-back has run, once armed: the hide then comes
// before the idle frame thread has noticed that the application is active again.
class HideAfterComeBackApp : public RecordingApp {
  public:
    std::atomic<bool> armed{false};

    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        const bool comingBack =
            message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && m_bActive.load() == 0;
        const LRESULT result = RecordingApp::HandleWindowMessage(window, message, wParam, lParam);
        if (comingBack && armed.exchange(false)) {
            PostMessageW(window, WM_HIDEAPP, 0, 0);
        }
        return result;
    }
};

TEST_F(MainWindowTest, HideRightAfterAComeBackIsReleased) {
    HideAfterComeBackApp app;
    std::atomic<HWND> window{nullptr};
    app.script = [&](RecordingApp& self, int frame, DWORD) {
        if (frame == 0) {
            window = self.m_hWnd;
            self.RequestHide();
        }
        return S_OK;
    };

    std::atomic<bool> hidden{false};
    std::atomic<bool> hiddenAgain{false};
    std::thread helper([&] {
        hidden = WaitUntil([&] { return CallCount(Operation::SuspendDisplay) == 1; });
        if (hidden) {
            app.armed = true;
            SetForegroundWindow(window);
            // The second hide must finish on its own, long before any idle poll could help.
            hiddenAgain = WaitUntil([&] { return CallCount(Operation::SuspendDisplay) == 2; },
                                    std::chrono::seconds(2));
        }
        // Ends the run either way; a hide still waiting is released by the thread's end.
        app.RequestQuit();
    });
    EXPECT_EQ(app.Run(), S_OK);
    helper.join();
    ASSERT_TRUE(hidden);
    EXPECT_TRUE(hiddenAgain) << "the hide after the come-back was never released";
    EXPECT_EQ(CallCount(Operation::ResumeDisplay), 1);
}

}  // namespace
}  // namespace shell_test
