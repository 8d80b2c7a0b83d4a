// Test fixture and a recording application for the shell's tests.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gfx/testing.h"
#include "platform/host/scripted/scripted_host.h"
#include "platform/resources.h"
#include "platform/testing.h"
#include "shell/full_screen_app.h"
#include "tests/support/wait_until.h"

namespace shell_test {

using test_support::WaitUntil;

// Builds the environment the shell tests run in and records what the shell does in it. ShellTest's
// Reset installs a ProbeHost and resets the device before a test body runs; the test then drives a
// RecordingApp, whose hooks append to a call log, while device events and message boxes reach the
// ProbeHost, which stores a snapshot before passing them on. Frame and main thread may both write
// these logs, so each log has a mutex and readers get copies. An application put in
// ProbeHost::watched has to outlive its stay there.
inline HINSTANCE TestInstance() {
    // Static, so the table behind the returned handle lives on after this call, and repeated calls
    // hand over the same address.
    static const ResourceTable kNoResources{nullptr, 0};
    return InstanceFromResourceTable(&kNoResources);
}

inline APPCONFIG TestConfig() {
    APPCONFIG config{};
    config.hInstance = TestInstance();
    config.pszTitle = L"Wavecycle";
    config.dwFrameRate = 50;  // the program uses 5; tests need not wait that long
    config.dwOpenFlags = 0x1000;
    config.dwDisplayMode = 1;
    config.nIconId = 101;
    return config;
}

// One hook call as the recording application saw it.
struct Call {
    std::string hook;
    long a = 0;  // key code, x, or frame flags
    long b = 0;  // y
    bool onMainThread = false;
};

// Records every hook call; DrawFrame runs a per-test script. A frame budget ends any run that
// the script forgets to end, so no test can hang in Run.
class RecordingApp : public CFullScreenApp {
  public:
    using Script = std::function<HRESULT(RecordingApp& app, int frame, DWORD flags)>;

    // The constructing thread counts as the main thread in every recorded call, so build the
    // application on the thread that will call Run.
    explicit RecordingApp(const APPCONFIG& config = TestConfig())
        : CFullScreenApp(config), m_mainThread(std::this_thread::get_id()) {}

    // What the tests inspect and drive.
    using CFullScreenApp::CreateMainWindow;
    using CFullScreenApp::FinishRun;
    using CFullScreenApp::FrameThreadProc;
    using CFullScreenApp::InitDisplay;
    using CFullScreenApp::m_bActive;
    using CFullScreenApp::m_bHideRequested;
    using CFullScreenApp::m_bHiding;
    using CFullScreenApp::m_bModeChangePending;
    using CFullScreenApp::m_bQuit;
    using CFullScreenApp::m_config;
    using CFullScreenApp::m_display;
    using CFullScreenApp::m_hFrameThread;
    using CFullScreenApp::m_hThreadEnded;
    using CFullScreenApp::m_hThreadIdle;
    using CFullScreenApp::m_hWnd;
    using CFullScreenApp::m_nSkipFrames;
    using CFullScreenApp::m_szClassName;
    using CFullScreenApp::m_szError;
    using CFullScreenApp::SetFullScreen;
    using CFullScreenApp::ShutdownDisplay;

    // An empty script makes every frame return S_OK, and such a run ends only through RequestQuit
    // from elsewhere or the frame budget.
    Script script;
    HRESULT startResult = S_OK;
    HRESULT loadResult = S_OK;    // every LoadAssets
    HRESULT reloadResult = S_OK;  // LoadAssets after a display-mode change
    HRESULT stopResult = S_OK;
    const WCHAR* hookError = nullptr;  // stored by a failing OnStart, LoadAssets or DrawFrame
    bool refuseCreate = false;         // WM_CREATE returns -1
    // Frames 0 to 249 reach the script; the 251st DrawFrame, frame 250, fails the test and asks
    // the run to quit.
    static constexpr int kFrameBudget = 250;

    // Returns a copy taken under the lock, so a test can walk it while the frame thread goes on
    // recording.
    std::vector<Call> Calls() const {
        std::lock_guard guard(m_lock);
        return m_calls;
    }
    // Filters a copy from Calls() and does not take m_lock itself: the mutex is not recursive, and
    // locking it here as well would deadlock.
    std::vector<Call> CallsOf(const std::string& hook) const {
        std::vector<Call> found;
        for (const Call& call : Calls()) {
            if (call.hook == hook) {
                found.push_back(call);
            }
        }
        return found;
    }
    std::vector<std::string> HookNames() const {
        std::vector<std::string> names;
        for (const Call& call : Calls()) {
            names.push_back(call.hook);
        }
        return names;
    }
    int Count(const std::string& hook) const { return static_cast<int>(CallsOf(hook).size()); }
    std::vector<UINT> Messages() const {
        std::lock_guard guard(m_lock);
        return m_messages;
    }
    int Frames() const { return m_frames.load(); }

    HRESULT OnStart() override {
        Record("OnStart");
        return Fail(startResult);
    }
    HRESULT OnStop() override {
        Record("OnStop");
        return stopResult;
    }
    HRESULT LoadAssets(CGapiDisplay& display, HINSTANCE instance) override {
        EXPECT_EQ(&display, &m_display);
        EXPECT_EQ(instance, m_config.hInstance);
        Record("LoadAssets");
        // Record has already logged this call and released the lock, so the first load counts 1
        // and any later one at least 2.
        const bool reload = Count("LoadAssets") > 1;
        // reloadResult matters only when it is a failure; with its default S_OK a reload returns
        // loadResult like the first load.
        return Fail(reload && reloadResult < 0 ? reloadResult : loadResult);
    }
    HRESULT DrawFrame(CGapiSurface& backBuffer, DWORD frameFlags) override {
        EXPECT_EQ(&backBuffer, &m_backBuffer);
        Record("DrawFrame", static_cast<long>(frameFlags));
        // Numbers frames from 0 and counts the call before the script runs, so inside frame 0
        // Frames() already gives 1.
        const int frame = m_frames++;
        if (frame >= kFrameBudget) {
            ADD_FAILURE() << "the run did not end within the frame budget";
            RequestQuit();
            return S_OK;
        }
        return script ? Fail(script(*this, frame, frameFlags)) : S_OK;
    }
    HRESULT OnKeyPress(DWORD key, const _GDKEYLIST&) override {
        Record("OnKeyPress", static_cast<long>(key));
        return S_OK;
    }
    HRESULT OnKeyRelease(DWORD key, const _GDKEYLIST&) override {
        Record("OnKeyRelease", static_cast<long>(key));
        return S_OK;
    }
    HRESULT OnPenDown(LONG x, LONG y) override {
        Record("OnPenDown", x, y);
        return S_OK;
    }
    HRESULT OnPenUp(LONG x, LONG y) override {
        Record("OnPenUp", x, y);
        return S_OK;
    }
    HRESULT OnPenDoubleTap(LONG x, LONG y) override {
        Record("OnPenDoubleTap", x, y);
        return S_OK;
    }
    HRESULT OnPenMove(LONG x, LONG y) override {
        Record("OnPenMove", x, y);
        return S_OK;
    }
    LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        {
            // The lock ends with this block, before the base class handles the message: that
            // handler calls hooks, and their Record takes the same mutex.
            std::lock_guard guard(m_lock);
            m_messages.push_back(message);
        }
        // Returning -1 from WM_CREATE makes window creation fail. The message is already logged by
        // then, but the base class does not see it.
        if (message == WM_CREATE && refuseCreate) {
            return -1;
        }
        return CFullScreenApp::HandleWindowMessage(window, message, wParam, lParam);
    }

  private:
    void Record(const char* hook, long a = 0, long b = 0) {
        std::lock_guard guard(m_lock);
        m_calls.push_back(Call{hook, a, b, std::this_thread::get_id() == m_mainThread});
    }
    // Passes the result through unchanged and stores hookError first when the result is negative,
    // which is how an HRESULT marks failure. With hookError null, a failing hook leaves no error
    // text of its own.
    HRESULT Fail(HRESULT result) {
        if (result < 0 && hookError != nullptr) {
            SetError(hookError, 0);
        }
        return result;
    }

    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
    std::vector<UINT> m_messages;
    // Atomic because Frames() is read by other threads, without m_lock, while the frame thread
    // counts up.
    std::atomic<int> m_frames{0};
    std::thread::id m_mainThread;
};

// A device event with what the shell had done when the platform reported it.
struct Snapshot {
    host::DeviceEvent event;
    int suspends = 0;  // SuspendDisplay calls so far
    int resumes = 0;   // ResumeDisplay calls so far
    int active = -1;   // the watched application's m_bActive, -1 when none is watched
    // Follows m_bHiding in the same way as active, with -1 when no application is watched.
    int hiding = -1;
    std::string messageBox;  // not empty: no device event, a message box with this text
};

// The scripted host, taking a snapshot at every device event.
class ProbeHost : public host::ScriptedHost {
  public:
    // Not owned. Report may read it from another thread than the one setting it, so it is atomic;
    // set it back to null before the application is destroyed.
    std::atomic<RecordingApp*> watched{nullptr};

    // Stores the counters as they stand on entry, then forwards the event. This lets a test prove
    // order: suspends is 0 at WindowMinimised if the display is suspended only after minimising.
    void Report(const host::DeviceEvent& event) override {
        Snapshot snapshot;
        snapshot.event = event;
        snapshot.suspends = gfx::testing::CallCount(gfx::testing::Operation::SuspendDisplay);
        snapshot.resumes = gfx::testing::CallCount(gfx::testing::Operation::ResumeDisplay);
        if (RecordingApp* app = watched.load()) {
            snapshot.active = app->m_bActive.load();
            snapshot.hiding = app->m_bHiding.load();
        }
        {
            std::lock_guard guard(m_lock);
            m_snapshots.push_back(snapshot);
        }
        ScriptedHost::Report(event);
    }

    // Puts message boxes into the same list as device events, so a test can see which came first.
    bool ShowMessageBox(const std::string& caption, const std::string& text) override {
        Snapshot snapshot;
        snapshot.event.change = host::DeviceChange::WindowShown;  // unused
        snapshot.messageBox = text.empty() ? std::string("(empty)") : text;
        {
            std::lock_guard guard(m_lock);
            m_snapshots.push_back(snapshot);
        }
        return ScriptedHost::ShowMessageBox(caption, text);
    }

    std::vector<Snapshot> Snapshots() const {
        std::lock_guard guard(m_lock);
        return m_snapshots;
    }

  private:
    mutable std::mutex m_lock;
    std::vector<Snapshot> m_snapshots;
};

// The pointer must be non-null and the text zero-terminated.
inline std::wstring Text(const WCHAR* text) {
    return std::wstring(text);
}

inline std::uintptr_t Value(HWND window) {
    return reinterpret_cast<std::uintptr_t>(window);
}

// The screen-related device events and message boxes as short lines: "FullScreen 0x2a",
// "TaskbarHidden HHTaskbar", "WindowMoved 0,0,240,320", "WindowMinimised", "MessageBox",
// "WindowDestroyed". Other events are left out.
inline std::vector<std::string> ScreenEvents(const std::vector<Snapshot>& snapshots) {
    std::vector<std::string> lines;
    for (const Snapshot& s : snapshots) {
        // Tested before event.change, because the change stored with a message box is only a
        // placeholder.
        if (!s.messageBox.empty()) {
            lines.push_back("MessageBox");
            continue;
        }
        const host::DeviceEvent& e = s.event;
        switch (e.change) {
            case host::DeviceChange::FullScreen: {
                char hex[16];
                // Prints lower-case hex without padding, so 42 becomes "0x2a". The cast matches
                // the argument to %lx.
                std::snprintf(hex, sizeof hex, "0x%lx", static_cast<unsigned long>(e.a));
                lines.push_back(std::string("FullScreen ") + hex);
                break;
            }
            case host::DeviceChange::TaskbarHidden:
                lines.push_back("TaskbarHidden " + e.text);
                break;
            case host::DeviceChange::TaskbarShown:
                lines.push_back("TaskbarShown " + e.text);
                break;
            case host::DeviceChange::WindowMoved:
                lines.push_back("WindowMoved " + std::to_string(e.a) + "," + std::to_string(e.b) +
                                "," + std::to_string(e.c) + "," + std::to_string(e.d));
                break;
            case host::DeviceChange::WindowMinimised:
                lines.push_back("WindowMinimised");
                break;
            case host::DeviceChange::WindowDestroyed:
                lines.push_back("WindowDestroyed");
                break;
            default:
                break;
        }
    }
    return lines;
}

// A fresh device on this thread with a scripted host, and no planned faults.
class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(platform::testing::Taskbar::HHTaskbar); }
    // Planned faults live in gfx::testing, not in the fixture, and would otherwise carry over into
    // the next test.
    void TearDown() override { gfx::testing::ClearFaults(); }

    // A test may call this again to change the taskbar. The log then starts anew in another
    // ProbeHost, so fetch Host() afresh instead of keeping an older reference.
    void Reset(platform::testing::Taskbar taskbar) {
        auto scripted = std::make_unique<ProbeHost>();
        // Taken before the move below, which leaves the unique_ptr empty; InstallHost receives the
        // ownership.
        m_host = scripted.get();
        host::InstallHost(std::move(scripted));
        platform::testing::ResetDevice(taskbar);
        gfx::testing::ClearFaults();
    }

    ProbeHost& Host() { return *m_host; }

    // Device events of the given kinds, oldest first.
    std::vector<host::DeviceEvent> EventsOf(std::initializer_list<host::DeviceChange> kinds) {
        std::vector<host::DeviceEvent> found;
        for (const host::DeviceEvent& event : m_host->DeviceEvents()) {
            for (host::DeviceChange kind : kinds) {
                if (event.change == kind) {
                    found.push_back(event);
                    // Stops at the first match, so a kind listed twice does not add the event
                    // twice.
                    break;
                }
            }
        }
        return found;
    }

    // Snapshots of the given kinds from index `from` on.
    std::vector<Snapshot> SnapshotsOf(std::initializer_list<host::DeviceChange> kinds,
                                      std::size_t from = 0) {
        std::vector<Snapshot> found;
        // One copy serves the whole loop, so its bound holds even if events arrive meanwhile.
        // `from` counts in this unfiltered list, message boxes included; a value past the end
        // gives an empty result.
        const std::vector<Snapshot> all = m_host->Snapshots();
        for (std::size_t i = from; i < all.size(); ++i) {
            for (host::DeviceChange kind : kinds) {
                if (all[i].event.change == kind) {
                    found.push_back(all[i]);
                    break;
                }
            }
        }
        return found;
    }

    // Reads the scripted host's own list, not the snapshots, so an empty text stays empty here.
    // Each caption is checked on the way.
    std::vector<std::string> MessageBoxTexts() {
        std::vector<std::string> texts;
        for (const auto& box : m_host->MessageBoxes()) {
            EXPECT_EQ(box.caption, "Error");
            texts.push_back(box.text);
        }
        return texts;
    }

  private:
    ProbeHost* m_host = nullptr;
};

}  // namespace shell_test
