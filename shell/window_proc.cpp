// The main window's procedure: pen and key messages to the hooks, the hide and the come-back,
// holding on to the foreground, and the full-screen switch.
#include "platform/aygshell.h"
#include "shell/full_screen_app.h"

namespace {

constexpr LPARAM kKeyRepeatBit = LPARAM{1} << 30;
constexpr WPARAM kSysCommandMask = 0xFFF0;

}  // namespace

LRESULT CFullScreenApp::StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        g_pApp = create != nullptr ? static_cast<CFullScreenApp*>(create->lpCreateParams) : nullptr;
    }
    CFullScreenApp* app = g_pApp;
    if (app != nullptr) {
        return app->HandleWindowMessage(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CFullScreenApp::HandleWindowMessage(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            return 0;

        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;

        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) {
                if (!m_bActive) {
                    ComeBack(window);
                }
            } else if (!m_bQuit && m_bActive) {
                // The screen stays ours while the run goes on.
                SetForegroundWindow(window);
            }
            return 0;

        case WM_KEYDOWN:
            if ((lParam & kKeyRepeatBit) == 0) {
                _GDKEYLIST keyList{};
                m_input.GetKeyList(&keyList);
                OnKeyPress(static_cast<DWORD>(wParam), keyList);
            }
            return 0;

        case WM_KEYUP: {
            _GDKEYLIST keyList{};
            m_input.GetKeyList(&keyList);
            OnKeyRelease(static_cast<DWORD>(wParam), keyList);
            return 0;
        }

        case WM_SYSCOMMAND:
            if ((wParam & kSysCommandMask) == SC_CLOSE) {
                // No WM_CLOSE: the frame thread sees the flag and the run ends through it.
                m_bQuit = TRUE;
                return 0;
            }
            return DefWindowProcW(window, message, wParam, lParam);

        case WM_MOUSEMOVE: {
            if (!m_bActive) {
                return DefWindowProcW(window, message, wParam, lParam);
            }
            const POINT point = PenPoint(lParam);
            OnPenMove(point.x, point.y);
            return 0;
        }

        case WM_LBUTTONDOWN: {
            const POINT point = PenPoint(lParam);
            OnPenDown(point.x, point.y);
            return 0;
        }

        case WM_LBUTTONUP: {
            const POINT point = PenPoint(lParam);
            OnPenUp(point.x, point.y);
            return 0;
        }

        case WM_LBUTTONDBLCLK: {
            const POINT point = PenPoint(lParam);
            OnPenDoubleTap(point.x, point.y);
            return 0;
        }

        case WM_HIDEAPP:
            if (m_bActive) {
                Hide(window);
            }
            return 0;

        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// x and y are unsigned 16-bit halves of lParam, in screen coordinates.
POINT CFullScreenApp::PenPoint(LPARAM lParam) {
    POINT point{static_cast<LONG>(LOWORD(static_cast<ULONG_PTR>(lParam))),
                static_cast<LONG>(HIWORD(static_cast<ULONG_PTR>(lParam)))};
    m_display.DeviceToLogical(&point);
    return point;
}

void CFullScreenApp::Hide(HWND window) {
    // m_bHiding first: the frame thread, finding the application inactive, must also find the
    // hide under way and signal that it is idle.
    m_bHiding = TRUE;
    m_bActive = FALSE;
    // The pass under way ends first, so the display is never suspended mid-frame. Every wake is
    // checked against the idle flag: the event may be a stale one, or already taken by a hide
    // that a come-back the frame thread never noticed undid.
    while (!m_frameThreadIdle) {
        if (WaitForSingleObject(m_hThreadIdle, INFINITE) == WAIT_FAILED) {
            Sleep(1);  // no event could be made; the flag alone then
        }
    }
    SetFullScreen(window, FALSE);
    ShowWindow(window, SW_MINIMIZE);
    m_input.CloseInput();
    m_display.SuspendDisplay();
}

void CFullScreenApp::ComeBack(HWND window) {
    SetFullScreen(window, TRUE);
    m_input.OpenInput();
    m_display.ResumeDisplay();
    m_timer.StartTimer(m_config.dwFrameRate);
    // Only now may the frame thread draw again.
    m_bActive = TRUE;
}

HRESULT CFullScreenApp::SetFullScreen(HWND window, BOOL on) {
    HWND taskbar = FindWindowW(L"HHTaskbar", nullptr);
    if (taskbar == nullptr) {
        taskbar = FindWindowW(L"Tray", nullptr);
    }
    // On hides the shell's elements before the taskbar window; off shows the taskbar first.
    if (on != FALSE) {
        SHFullScreen(window, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON);
        if (taskbar != nullptr) {
            ShowWindow(taskbar, SW_HIDE);
        }
        MoveWindow(window, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                   TRUE);
    } else {
        if (taskbar != nullptr) {
            ShowWindow(taskbar, SW_SHOW);
        }
        SHFullScreen(window, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON);
    }
    return S_OK;
}
