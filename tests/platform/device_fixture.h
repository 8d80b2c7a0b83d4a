// A fresh device with the scripted host for each test, and a window procedure that records.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/coredll.h"
#include "platform/host/host.h"
#include "platform/host/scripted/scripted_host.h"
#include "platform/testing.h"

namespace platform_test {

// One message as the window procedure received it, with the thread the procedure ran on.
struct Recorded {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
};

// What the recording procedure saw, and what a test lets it answer instead of DefWindowProcW.
struct Recorder {
    // Guards both the log and the hook, since windows of several threads may record while the test
    // reads.
    std::mutex lock;
    std::vector<Recorded> log;
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> hook;

    // Returns a copy in order of arrival, so the caller can inspect it without holding the lock.
    std::vector<Recorded> Of(UINT message) {
        std::lock_guard guard(lock);
        std::vector<Recorded> out;
        for (const auto& r : log)
            if (r.message == message) out.push_back(r);
        return out;
    }
};

// A window procedure is a plain function with no context of its own, so the recorder is one object
// for the whole process. It outlives each test, and SetUp has to empty it.
inline Recorder& TheRecorder() {
    static Recorder recorder;
    return recorder;
}

inline LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Recorder& r = TheRecorder();
    std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)> hook;
    {
        // The message is logged before it is handled, and the hook is copied so that it runs with
        // the lock released. A hook that sends a message or calls Of would otherwise lock the same
        // non-recursive mutex again.
        std::lock_guard guard(r.lock);
        r.log.push_back(Recorded{window, message, wParam, lParam, GetCurrentThreadId()});
        hook = r.hook;
    }
    if (hook) {
        // An engaged optional is an answer even when it holds 0; nullopt passes the message on to
        // DefWindowProcW.
        if (auto result = hook(window, message, wParam, lParam)) return *result;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Bounded poll of a condition: the waits of these tests never take a fixed sleep as proof.
template <class F>
bool Eventually(F condition, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // zero limit.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto scripted = std::make_unique<host::ScriptedHost>();
        // Ownership goes to InstallHost on the next line; this pointer is just for the test to
        // inject events and look at results.
        m_host = scripted.get();
        host::InstallHost(std::move(scripted));
        // Runs with the new host already in place. Taskbar() is virtual, and calling it here, not
        // in a constructor, lets a derived fixture's override take effect.
        platform::testing::ResetDevice(Taskbar());
        {
            std::lock_guard guard(TheRecorder().lock);
            TheRecorder().log.clear();
            TheRecorder().hook = nullptr;
        }
        WNDCLASSW wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = L"TestWindow";
        ASSERT_NE(RegisterClassW(&wc), 0);
    }

    void TearDown() override {
        platform::testing::ResetDevice();
        {
            std::lock_guard guard(TheRecorder().lock);
            // A hook may capture objects of the test that is ending, so it must not stay in the
            // shared recorder.
            TheRecorder().hook = nullptr;
        }
        host::InstallHost(nullptr);
    }

    virtual platform::testing::Taskbar Taskbar() const { return platform::testing::Taskbar::HHTaskbar; }

    // Relies on the class SetUp registers. The parameter reaches the procedure through the
    // creation message's CREATESTRUCT.
    HWND MakeWindow(const wchar_t* title, DWORD style = WS_VISIBLE, LPVOID parameter = nullptr) {
        return CreateWindowExW(0, L"TestWindow", title, style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, nullptr, nullptr, nullptr, parameter);
    }

    // Drains the calling thread's queue through DispatchMessageW.
    static void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Skipped, not obeyed, so that messages queued behind it are still dispatched.
            if (msg.message == WM_QUIT) continue;
            // Character messages made from key presses join the same queue, and this loop picks
            // them up too.
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    std::vector<host::DeviceEvent> EventsOf(host::DeviceChange change) const {
        std::vector<host::DeviceEvent> out;
        for (const auto& e : m_host->DeviceEvents())
            if (e.change == change) out.push_back(e);
        return out;
    }

    host::ScriptedHost* m_host = nullptr;
};

// The handle's numeric value, for comparison with integer message parameters.
inline std::uintptr_t V(const void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

}  // namespace platform_test
