// Run from start to end: the start-up failures, a second instance, and the ways a run ends.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "shell_test_support.h"

namespace shell_test {
namespace {

using gfx::testing::CallCount;
using gfx::testing::ForceNext;
using gfx::testing::Operation;
using Strings = std::vector<std::string>;

using RunTest = ShellTest;

// This code makes SetError store the 16-bit message in place of the caller's text.
constexpr HRESULT kIncompatibleDisplay = static_cast<HRESULT>(0xC8660120u);
// Differs from E_FAIL, so a test can tell a hook's own result passed through Run from the general
// failure that Run reports itself.
constexpr HRESULT kHookFailure = static_cast<HRESULT>(0x80070057u);

LRESULT PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// Registering the application's class name with this plain procedure makes the name taken, either
// to block registration or to stand for an instance that is already running.
bool RegisterPlainClass(LPCWSTR name) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PlainWindowProc;
    windowClass.hInstance = TestInstance();
    windowClass.lpszClassName = name;
    return RegisterClassW(&windowClass) != 0;
}

// The two callbacks run at different times: arrange changes the configuration before the
// application object is built from it, and prepare sets up the finished object before Run. The
// remaining fields are what must hold after Run has returned.
struct StartUpCase {
    const char* name;
    std::function<void(APPCONFIG&)> arrange;     // the configuration, planned faults
    std::function<void(RecordingApp&)> prepare;  // the hooks' behaviour
    HRESULT result;
    const WCHAR* stored;
    bool windowMade;  // the main window existed, so a stored text is shown
    Strings hooks;
    int closes;  // CloseDisplay calls
};

void NoConfigChange(APPCONFIG&) {}
void NoHookChange(RecordingApp&) {}

// The rows follow the order of start-up: configuration, window class, window, display, hooks,
// frame thread. The later the failure, the more there is to undo. A failing OnStart is still
// followed by OnStop, and the display is closed just in the rows where it had been opened.
TEST_F(RunTest, EachFailingStartUpStepStoresItsTextAndUndoesWhatItMust) {
    // clang-format off
    const StartUpCase cases[] = {
        {"no instance", [](APPCONFIG& c) { c.hInstance = nullptr; }, NoHookChange,
         E_FAIL, L"Invalid configuration.", false, {}, 0},
        {"no title", [](APPCONFIG& c) { c.pszTitle = nullptr; }, NoHookChange,
         E_FAIL, L"Invalid configuration.", false, {}, 0},
        {"no frame rate", [](APPCONFIG& c) { c.dwFrameRate = 0; }, NoHookChange,
         E_FAIL, L"Invalid configuration.", false, {}, 0},
        {"class taken", [](APPCONFIG&) { ASSERT_TRUE(RegisterPlainClass(L"Wavecycle WndCls")); },
         NoHookChange,
         E_FAIL, L"Could not register main window class.", false, {}, 0},
        {"window refused", NoConfigChange, [](RecordingApp& app) { app.refuseCreate = true; },
         E_FAIL, L"Could not create main window.", false, {}, 0},
        {"display mode", [](APPCONFIG&) { ForceNext(Operation::SetDisplayMode, E_FAIL); },
         NoHookChange,
         E_FAIL, L"Could not change display mode.\nError code=0x80004005.", true, {}, 0},
        {"open display, 16-bit",
         [](APPCONFIG&) { ForceNext(Operation::OpenDisplay, kIncompatibleDisplay); },
         NoHookChange,
         kIncompatibleDisplay, L"This application requires a 16-bit Pocket PC or Smartphone.",
         true, {}, 0},
        {"open display", [](APPCONFIG&) { ForceNext(Operation::OpenDisplay, E_FAIL); },
         NoHookChange,
         E_FAIL, L"Could not open display.\nError code=0x80004005.", true, {}, 0},
        // The display is open by then and is closed again.
        {"back buffer", [](APPCONFIG&) { ForceNext(Operation::GetBackBuffer, E_FAIL); },
         NoHookChange,
         E_FAIL, L"Could not retrieve backbuffer.\nError code=0x80004005.", true, {}, 1},
        {"OnStart", NoConfigChange,
         [](RecordingApp& app) {
             app.startResult = kHookFailure;
             app.hookError = L"Start failed.";
         },
         kHookFailure, L"Start failed.", true, {"OnStart", "OnStop"}, 1},
        {"LoadAssets", NoConfigChange, [](RecordingApp& app) { app.loadResult = kHookFailure; },
         kHookFailure, L"", true, {"OnStart", "LoadAssets", "OnStop"}, 1},
        {"frame thread",
         [](APPCONFIG&) { platform::testing::FailNextCreateThread(ERROR_NOT_ENOUGH_MEMORY); },
         NoHookChange,
         E_FAIL, L"Could not create primary thread.\nError code=0x8.", true,
         {"OnStart", "LoadAssets", "OnStop"}, 1},
    };
    // clang-format on
    for (const StartUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before arrange, which plans faults and registers classes for this row.
        // Without it "window refused" would still find the class name taken by "class taken" and
        // fail one step too early.
        Reset(platform::testing::Taskbar::HHTaskbar);
        APPCONFIG config = TestConfig();
        c.arrange(config);
        RecordingApp app(config);
        c.prepare(app);

        EXPECT_EQ(app.Run(), c.result);
        EXPECT_EQ(Text(app.m_szError), c.stored);
        EXPECT_EQ(app.HookNames(), c.hooks);
        EXPECT_EQ(app.m_hWnd, nullptr);
        EXPECT_EQ(app.m_hFrameThread.load(), nullptr);
        // Holds for "class taken" as well: that row registers a class under this name but creates
        // no window of it.
        EXPECT_EQ(FindWindowW(L"Wavecycle WndCls", nullptr), nullptr);
        // No row gets as far as a running frame thread, so nothing may have been flipped.
        EXPECT_EQ(CallCount(Operation::Flip), 0);
        EXPECT_EQ(CallCount(Operation::CloseDisplay), c.closes);

        const Strings screen = ScreenEvents(Host().Snapshots());
        if (c.windowMade) {
            // FinishRun brought the taskbar back, then showed the text, then destroyed the
            // window.
            const std::wstring stored = c.stored;
            // The first three events come from covering the screen, the next two from giving it
            // back, and the last from destroying the window. They are the same for each failure
            // after the window was made, whether or not the display had been opened.
            Strings expected = {"FullScreen 0x2a",         "TaskbarHidden HHTaskbar",
                                "WindowMoved 0,0,240,320", "TaskbarShown HHTaskbar",
                                "FullScreen 0x15",         "WindowDestroyed"};
            if (!stored.empty()) {
                // Inserted in front of the final WindowDestroyed, since the box is shown while the
                // main window still exists. "LoadAssets" fails without a text and so expects no
                // box.
                expected.insert(expected.end() - 1, "MessageBox");
            }
            EXPECT_EQ(screen, expected);
            if (stored.empty()) {
                EXPECT_TRUE(MessageBoxTexts().empty());
            } else {
                // Copying the wide text unit by unit into a narrow string works because the
                // expected texts are plain ASCII.
                EXPECT_EQ(MessageBoxTexts(), Strings{std::string(stored.begin(), stored.end())});
            }
        } else {
            // Texts stored before the main window exists are never shown.
            EXPECT_TRUE(MessageBoxTexts().empty());
            // A failure this early must leave the screen as it was: no window shown, and the
            // taskbar and full-screen state not touched.
            EXPECT_TRUE(EventsOf({host::DeviceChange::WindowShown}).empty());
            EXPECT_TRUE(
                EventsOf({host::DeviceChange::FullScreen, host::DeviceChange::TaskbarHidden,
                          host::DeviceChange::TaskbarShown, host::DeviceChange::WindowMoved})
                    .empty());
        }
    }
}

TEST_F(RunTest, WindowRefusedLeavesTheClassRegistered) {
    RecordingApp app;
    app.refuseCreate = true;
    EXPECT_EQ(app.Run(), E_FAIL);
    // Succeeds just if the class is still registered, which shows that Run registered it and did
    // not undo that when the window was refused.
    EXPECT_TRUE(UnregisterClassW(L"Wavecycle WndCls", TestInstance()));
}

// The failing call is included in its own count. With OpenDisplay failing, the mode was set once,
// the open was tried once, and the back buffer was not asked for: 1, 1, 0.
TEST_F(RunTest, DisplayFailuresStopAtTheFailingCall) {
    struct Case {
        Operation failing;
        int setMode, open, backBuffer;
    };
    const Case cases[] = {
        {Operation::SetDisplayMode, 1, 0, 0},
        {Operation::OpenDisplay, 1, 1, 0},
        {Operation::GetBackBuffer, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Reset(platform::testing::Taskbar::HHTaskbar);
        // Planned after Reset and before Run, so the fault meets the first call of that function
        // during start-up.
        ForceNext(c.failing, E_FAIL);
        RecordingApp app;
        EXPECT_EQ(app.Run(), E_FAIL);
        EXPECT_EQ(CallCount(Operation::SetDisplayMode), c.setMode);
        EXPECT_EQ(CallCount(Operation::OpenDisplay), c.open);
        EXPECT_EQ(CallCount(Operation::GetBackBuffer), c.backBuffer);
    }
}

TEST_F(RunTest, SecondInstanceBringsTheRunningWindowForwardAndCreatesNothing) {
    ASSERT_TRUE(RegisterPlainClass(L"Wavecycle WndCls"));
    ASSERT_TRUE(RegisterPlainClass(L"Other"));
    // Has the class name and title that the application would use itself, so Run takes it for the
    // first instance.
    HWND running = CreateWindowExW(0, L"Wavecycle WndCls", L"Wavecycle", WS_VISIBLE, 0, 0, 240, 320,
                                   nullptr, nullptr, TestInstance(), nullptr);
    ASSERT_NE(running, nullptr);
    HWND other = CreateWindowExW(0, L"Other", L"Other", WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                 nullptr, TestInstance(), nullptr);
    ASSERT_NE(other, nullptr);
    // The other window must be in front at first; otherwise the running one could be in the
    // foreground without Run having done anything.
    ASSERT_EQ(GetForegroundWindow(), other);
    // The two windows made above were shown already, so the check compares with this count instead
    // of expecting none.
    const std::size_t shownBefore = EventsOf({host::DeviceChange::WindowShown}).size();

    RecordingApp app;
    // Finding a running instance counts as success: no hook is called, no error text is stored and
    // the display is not opened.
    EXPECT_EQ(app.Run(), S_OK);
    EXPECT_EQ(GetForegroundWindow(), running);
    EXPECT_EQ(app.m_hWnd, nullptr);
    EXPECT_EQ(g_pApp, nullptr);
    EXPECT_TRUE(app.Calls().empty());
    EXPECT_EQ(EventsOf({host::DeviceChange::WindowShown}).size(), shownBefore);
    EXPECT_EQ(CallCount(Operation::OpenDisplay), 0);
    EXPECT_TRUE(MessageBoxTexts().empty());
    EXPECT_EQ(Text(app.m_szError), L"");
}

TEST_F(RunTest, RequestQuitEndsANormalRunInOrder) {
    // Mode 0 means that start-up leaves the display mode alone: SetDisplayMode is expected once
    // for mode 1 and not at all for mode 0. The rest of the run must be the same for both.
    for (DWORD mode : {DWORD{1}, DWORD{0}}) {
        SCOPED_TRACE(mode);
        Reset(platform::testing::Taskbar::HHTaskbar);
        APPCONFIG config = TestConfig();
        config.dwDisplayMode = mode;
        RecordingApp app(config);
        app.script = [](RecordingApp& self, int frame, DWORD) {
            if (frame == 2) {
                self.RequestQuit();
            }
            return S_OK;
        };
        EXPECT_EQ(app.Run(), S_OK);

        const Strings hooks = {"OnStart",   "LoadAssets", "DrawFrame",
                               "DrawFrame", "DrawFrame",  "OnStop"};
        EXPECT_EQ(app.HookNames(), hooks);
        for (const Call& call : app.Calls()) {
            // Hooks other than DrawFrame run on the main thread in a normal run, so state they
            // share with DrawFrame is reached from two threads, though one after the other: OnStop
            // follows the last draw.
            EXPECT_EQ(call.onMainThread, call.hook != "DrawFrame") << call.hook;
        }
        // The frame that asked to quit is not flipped; nothing drew into the back buffer, so
        // the host got it once.
        EXPECT_EQ(CallCount(Operation::Flip), 2);
        EXPECT_EQ(Host().FrameCount(), 1u);
        EXPECT_EQ(CallCount(Operation::SetDisplayMode), mode != 0 ? 1 : 0);
        EXPECT_EQ(CallCount(Operation::ResumeDisplay), 0);  // activation while active: nothing
        EXPECT_EQ(CallCount(Operation::CloseDisplay), 1);

        EXPECT_TRUE(MessageBoxTexts().empty());
        EXPECT_EQ(app.m_hWnd, nullptr);
        EXPECT_EQ(app.m_hFrameThread.load(), nullptr);
        const Strings expected = {"FullScreen 0x2a",         "TaskbarHidden HHTaskbar",
                                  "WindowMoved 0,0,240,320", "TaskbarShown HHTaskbar",
                                  "FullScreen 0x15",         "WindowDestroyed"};
        // An orderly end gives back the screen in the same order as a failed start-up, with no
        // message box in between.
        EXPECT_EQ(ScreenEvents(Host().Snapshots()), expected);
    }
}

TEST_F(RunTest, QuitMessageOnlyAsksTheFrameThreadToEnd) {
    // A message of the test's own; seeing it dispatched proves that the loop went past WM_QUIT.
    constexpr UINT kAfterQuit = WM_USER + 7;
    RecordingApp app;
    bool dispatchedAfterQuit = false;
    app.script = [&](RecordingApp& self, int frame, DWORD) {
        if (frame == 0) {
            // The exit code 3 does not come back from Run, which returns S_OK below.
            PostMessageW(self.m_hWnd, WM_QUIT, 3, 0);
            PostMessageW(self.m_hWnd, kAfterQuit, 0, 0);
            // The loop goes on dispatching while this thread still runs.
            dispatchedAfterQuit = WaitUntil([&] {
                // Both conditions are needed: the quit flag shows that WM_QUIT was noticed, and
                // the second message shows that the loop carried on. Holding DrawFrame here keeps
                // the run from ending before the main thread has got to both.
                const std::vector<UINT> seen = self.Messages();
                return self.m_bQuit.load() != 0 &&
                       std::find(seen.begin(), seen.end(), kAfterQuit) != seen.end();
            });
        }
        return S_OK;
    };
    EXPECT_EQ(app.Run(), S_OK);
    EXPECT_TRUE(dispatchedAfterQuit);
    // The script returns S_OK, so the flag set by WM_QUIT is what stops the thread before a second
    // frame.
    EXPECT_EQ(app.Count("DrawFrame"), 1);
    EXPECT_EQ(app.Count("OnStop"), 1);
    const std::vector<UINT> seen = app.Messages();
    EXPECT_EQ(std::find(seen.begin(), seen.end(), WM_QUIT), seen.end());  // never dispatched
    EXPECT_TRUE(MessageBoxTexts().empty());
}

TEST_F(RunTest, CloseCommandEndsTheRunWithoutClosingTheWindowItself) {
    RecordingApp app;
    host::ScriptedHost& scripted = Host();
    HWND window = nullptr;
    app.script = [&](RecordingApp& self, int frame, DWORD) {
        if (frame == 1) {
            // Kept aside because the application clears m_hWnd at the end of the run, and the
            // check below needs the old handle.
            window = self.m_hWnd;
            // Reaches the window as WM_SYSCOMMAND. The application answers it by ending the run
            // and sends no WM_CLOSE, so the window is not destroyed under a frame thread that is
            // still drawing.
            scripted.InjectClose();
        }
        return S_OK;
    };
    EXPECT_EQ(app.Run(), S_OK);
    // The close is handled on the main thread while frames go on, so how many more are drawn is
    // open. Frame 1 must have been reached for the close to be injected, which makes two the
    // least.
    EXPECT_GE(app.Count("DrawFrame"), 2);
    EXPECT_EQ(app.Count("OnStop"), 1);
    const std::vector<UINT> seen = app.Messages();
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_SYSCOMMAND), seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), WM_CLOSE), seen.end());
    // The window lived until FinishRun destroyed it, after the frame thread had ended.
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_DESTROY), seen.end());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(app.m_hWnd, nullptr);
    EXPECT_TRUE(MessageBoxTexts().empty());
}

// The run itself went well here, so the failure of OnStop is what Run returns. It must not cut the
// clean-up short: the taskbar comes back, full screen is left and the window is destroyed as
// usual.
TEST_F(RunTest, FailingOnStopAfterTheRunIsRunsResult) {
    RecordingApp app;
    app.stopResult = kHookFailure;
    // Quits in the very first frame and hands the result of the request on as the result of
    // DrawFrame.
    app.script = [](RecordingApp& self, int, DWORD) { return self.RequestQuit(); };
    EXPECT_EQ(app.Run(), kHookFailure);
    EXPECT_EQ(app.m_hWnd, nullptr);
    const Strings tail = {"TaskbarShown HHTaskbar", "FullScreen 0x15", "WindowDestroyed"};
    const Strings screen = ScreenEvents(Host().Snapshots());
    // Stops the test if there are fewer than three events, as the iterator arithmetic below would
    // then start before the beginning.
    ASSERT_GE(screen.size(), tail.size());
    EXPECT_EQ(Strings(screen.end() - 3, screen.end()), tail);
}

}  // namespace
}  // namespace shell_test
