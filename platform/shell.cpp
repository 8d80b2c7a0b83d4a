// The shell's calls: the taskbar windows the device starts with, SHFullScreen and MessageBoxW.
#include <cstdio>

#include "platform/aygshell.h"
#include "platform/internal.h"

namespace platform::detail {

namespace {

// Gives the taskbar windows the default handling for every message.
LRESULT TaskbarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// The class is made for this one window and not added to the registered classes, so
// CreateWindowExW and UnregisterClassW do not find it, while FindWindowW still matches the window
// by its class name. The system mark keeps the window from becoming the foreground window or
// counting towards the desktop window.
void AddTaskbarLocked(const wchar_t* className, DWORD owner) {
    auto windowClass = std::make_shared<WindowClass>();
    windowClass->name = className;
    windowClass->wc.lpfnWndProc = TaskbarProcedure;
    auto window = AddWindowLocked(windowClass, L"", owner);
    window->system = true;
    window->visible = true;
    window->rect = RECT{0, 0, 240, 26};
}

}  // namespace

// The device's own windows exist from start-up.
void EnsureDeviceLocked(std::unique_lock<std::mutex>& held) {
    // Runs its work once. ResetWindows sets the same flag, so a test's chosen taskbars get no
    // extra one.
    if (S().deviceReady)
        return;
    S().deviceReady = true;
    const DWORD owner = S().mainThread != 0 ? S().mainThread : CurrentThread(held).id;
    AddTaskbarLocked(L"HHTaskbar", owner);
}

// Both adds two windows and None adds nothing. HHTaskbar goes in first, so a search that fits both
// finds it first.
void AddTaskbarsLocked(platform::testing::Taskbar taskbar, DWORD owner) {
    using platform::testing::Taskbar;
    if (taskbar == Taskbar::HHTaskbar || taskbar == Taskbar::Both)
        AddTaskbarLocked(L"HHTaskbar", owner);
    if (taskbar == Taskbar::Tray || taskbar == Taskbar::Both)
        AddTaskbarLocked(L"Tray", owner);
}

// A handle that names no window also gives 0, and no error is set.
DWORD FullScreenStateOf(HWND window) {
    std::lock_guard guard(S().lock);
    auto w = WindowLocked(Value(window));
    return w ? w->fullScreenState : 0;
}

}  // namespace platform::detail

using namespace platform::detail;

BOOL SHFullScreen(HWND hwnd, DWORD state) {
    host::DeviceEvent report;
    {
        std::lock_guard guard(S().lock);
        auto window = WindowOrErrorLocked(hwnd);
        if (!window) {
            return FALSE;
        }
        // The new state replaces the old one whole; flags of earlier calls are not merged in.
        window->fullScreenState = state;
        report = Report(host::DeviceChange::FullScreen, window.get(), ToUtf8(window->title),
                        static_cast<long>(state));
    }
    // Sent after the lock is released, since a host that called back into the platform would
    // otherwise wait for a mutex its own thread holds.
    host::ActiveHost().Report(report);
    return TRUE;
}

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
    const std::string captionText = caption ? ToUtf8(caption) : std::string("Error");
    const std::string bodyText = ToUtf8(text);
    // When the host shows no box, the text goes to stderr instead. The answer is IDOK either way,
    // whatever buttons were asked for.
    if (!host::ActiveHost().ShowMessageBox(captionText, bodyText)) {
        std::fprintf(stderr, "%s: %s\n", captionText.c_str(), bodyText.c_str());
        std::fflush(stderr);
    }
    return IDOK;
}
