// A program on the platform's own main(): reports what start-up handed to WinMain, then runs
// a message loop until its window is asked to close (SIGTERM and friends). With
// SIGNAL_PROGRAM_FORK=1 in its environment it first forks a child that only waits for signals,
// which says FORKED <pid>. (The start-up refuses arguments, so the switch is no argument.)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/coredll.h"

namespace {

bool g_closeRequested = false;

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        g_closeRequested = true;
        std::printf("CLOSE\n");
        std::fflush(stdout);
    }
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showCommand) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Procedure;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(101));
    wc.lpszClassName = L"SignalProgram";
    if (RegisterClassW(&wc) == 0)
        return 3;
    HWND window = CreateWindowExW(0, L"SignalProgram", L"Signals", WS_VISIBLE, 0, 0, 240, 320,
                                  nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 4;
    std::printf("READY icon=%d previous=%d show=%d args=%ls\n", wc.hIcon != nullptr ? 1 : 0,
                previous != nullptr ? 1 : 0, showCommand, commandLine);
    std::fflush(stdout);
    const char* forking = std::getenv("SIGNAL_PROGRAM_FORK");
    if (forking != nullptr && std::strcmp(forking, "1") == 0 && fork() == 0) {
        // The child says it is there itself, so the fork handlers have run by then. Only
        // async-signal-safe calls in a child forked from threads.
        char line[32] = "FORKED ";
        std::size_t length = 7;
        char digits[16];
        std::size_t count = 0;
        for (auto pid = static_cast<unsigned long>(getpid()); pid != 0 || count == 0; pid /= 10)
            digits[count++] = static_cast<char>('0' + pid % 10);
        while (count > 0)
            line[length++] = digits[--count];
        line[length++] = '\n';
        if (write(1, line, length) < 0)
            _exit(1);
        for (;;)
            pause();
    }
    // The shell's loop: wait for the queue, then drain it, until WM_QUIT.
    for (;;) {
        MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                return g_closeRequested ? 0 : 5;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}
