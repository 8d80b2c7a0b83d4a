// A second process for the single-instance tests: joins the test's device, shows a window
// (minimised, so that being raised is visible), says READY and then reports how it was raised.
//   instance_helper <device> <class> <title>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/coredll.h"
#include "platform/host/scripted/scripted_host.h"
#include "platform/testing.h"

namespace {

// The window procedure sets a flag that the loop in main polls, so an activation caused by another
// process ends up in this one's last line and exit code. The host, the device reset and the
// namespace must be in place before a window is made. The exit code is 0 when raised, 1 after ten
// seconds without it, and 2 to 4 when the start failed.
bool g_activated = false;

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE)
        g_activated = true;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Widens byte by byte without decoding; going through unsigned char keeps 0xE9 at 0xE9 where a
// signed char would turn negative.
std::wstring Wide(const char* text) {
    std::wstring out;
    for (const char* c = text; *c; ++c)
        out += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    auto owned = std::make_unique<host::ScriptedHost>();
    // Ownership moves to InstallHost, so this pointer is kept for RaiseCount.
    host::ScriptedHost* scripted = owned.get();
    host::InstallHost(std::move(owned));
    platform::testing::ResetDevice();
    platform::testing::JoinDeviceNamespace(argv[1]);
    const std::wstring className = Wide(argv[2]);
    const std::wstring title = Wide(argv[3]);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Procedure;
    wc.lpszClassName = className.c_str();
    if (RegisterClassW(&wc) == 0)
        return 3;
    HWND window = CreateWindowExW(0, className.c_str(), title.c_str(), WS_VISIBLE, 0, 0, 240, 320,
                                  nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr)
        return 4;
    ShowWindow(window, SW_MINIMIZE);
    // Creating or minimising may have activated the window; what counts comes after this.
    g_activated = false;
    std::printf("READY\n");
    // A piped stdout is buffered, and the parent blocks on this line.
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!g_activated && std::chrono::steady_clock::now() < end) {
        MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, 0);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    std::printf("RAISED activated=%d iconic=%d raises=%d foreground=%d\n", g_activated ? 1 : 0,
                IsIconic(window) ? 1 : 0, scripted->RaiseCount(),
                GetForegroundWindow() == window ? 1 : 0);
    std::fflush(stdout);
    DestroyWindow(window);
    return g_activated ? 0 : 1;
}
