// A program on the platform's own main(): reports what start-up handed to WinMain, then runs
// a message loop until its window is asked to close (SIGTERM and friends).
#include <cstdio>

#include "platform/coredll.h"

namespace {

bool g_closeRequested = false;

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        g_closeRequested = true;
        std::printf("CLOSE\n");
        std::fflush(stdout);
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Procedure;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(101));
    wc.lpszClassName = L"SignalProgram";
    if (RegisterClassW(&wc) == 0) return 3;
    HWND window = CreateWindowExW(0, L"SignalProgram", L"Signals", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                  instance, nullptr);
    if (window == nullptr) return 4;
    std::printf("READY icon=%d previous=%d show=%d args=%ls\n", wc.hIcon != nullptr ? 1 : 0, previous != nullptr ? 1 : 0,
                showCommand, commandLine);
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return g_closeRequested ? 0 : 5;
}
