// A program on the platform's main(): shows its window and an error box over it, and says when
// the box has returned and when its destructors have run.
#include <cstdio>

#include "platform/coredll.h"

namespace {

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

struct Farewell {
    ~Farewell() { Say("DESTROYED"); }
};

}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    Farewell farewell;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = L"BoxProgram";
    if (RegisterClassW(&wc) == 0)
        return 3;
    HWND window = CreateWindowExW(0, L"BoxProgram", L"Box program", WS_VISIBLE, 0, 0, 240, 320,
                                  nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 4;
    Say("READY");
    MessageBoxW(window, L"Something failed.", L"Error", MB_OK | MB_ICONERROR);
    Say("RETURNED");
    DestroyWindow(window);
    return 0;
}
