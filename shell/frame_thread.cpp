// The frame thread: one DrawFrame and one flip per timer tick, the requests left in the flags,
// and an idle poll while the application is hidden.
#include <atomic>

#include "shell/full_screen_app.h"

namespace {

constexpr DWORD kIdlePollMs = 250;
constexpr DWORD kModeChangeSettleMs = 10;

}  // namespace

DWORD CFullScreenApp::FrameThreadProc(LPVOID parameter) {
    auto* app = static_cast<CFullScreenApp*>(parameter);
    if (!app->m_bQuit) {
        app->RunFrames();
    }
    // The idle event releases a hide that is waiting; the end event ends Run's message loop.
    app->m_frameThreadIdle = true;
    SetEvent(app->m_hThreadIdle);
    SetEvent(app->m_hThreadEnded);
    return 0;
}

// Passes until the quit flag is seen or a step fails. Every test reads the flag afresh: the
// main thread and the hooks change them at any time.
void CFullScreenApp::RunFrames() {
    DWORD frameFlags = 0;
    for (;;) {
        if (m_bModeChangePending) {
            const DWORD mode = std::atomic_ref<DWORD>(m_config.dwDisplayMode).load();
            HRESULT result = m_display.SetDisplayMode(mode);
            if (result < 0) {
                SetError(L"Could not change display mode.", result);
                return;
            }
            result = m_display.GetBackBuffer(&m_backBuffer);
            if (result < 0) {
                SetError(L"Could not retrieve backbuffer.", result);
                return;
            }
            if (LoadAssets(m_display, m_config.hInstance) < 0) {
                return;
            }
            // The pen may now map to other display coordinates: tell the window where it is.
            POINT cursor{0, 0};
            GetCursorPos(&cursor);
            const DWORD position =
                static_cast<DWORD>(cursor.x) | (static_cast<DWORD>(cursor.y) << 16);
            PostMessageW(m_hWnd, WM_MOUSEMOVE, 0, static_cast<LPARAM>(position));
            Sleep(kModeChangeSettleMs);
            m_timer.StartTimer(m_config.dwFrameRate);
            m_bModeChangePending = FALSE;
        }

        if (!m_bQuit && m_bHideRequested) {
            PostMessageW(m_hWnd, WM_HIDEAPP, 0, 0);
            m_bHideRequested = FALSE;
        }

        if (!m_bQuit && m_bActive) {
            if (!TakeSkippedFrame()) {
                if (DrawFrame(m_backBuffer, frameFlags) < 0) {
                    return;
                }
            }
        }

        // A skipped frame is flipped too.
        if (!m_bQuit && m_bActive) {
            if (m_display.Flip() == GDERR_BACKBUFFERLOST) {
                m_display.GetBackBuffer(&m_backBuffer);
            }
        }

        frameFlags &= ~kFrameLate;
        if (!m_bQuit && m_bActive) {
            if (m_timer.WaitForNextFrame() == GDINFO_FRAMELATE) {
                Sleep(1);
                frameFlags |= kFrameLate;
            }
        }

        frameFlags &= ~kFrameAfterIdle;
        if (!m_bQuit && !m_bActive) {
            Idle();
            frameFlags |= kFrameAfterIdle;
        }

        if (m_bQuit) {
            return;
        }
    }
}

// Until the application is active again or the run ends. A hide may come right after a
// come-back that this thread has not noticed yet, so leaving clears the idle flag first and
// then looks at m_bActive again: a hide that saw the flag still set has already cleared
// m_bActive, and the thread stays idle for it.
void CFullScreenApp::Idle() {
    for (;;) {
        m_frameThreadIdle = true;
        // The hide sets m_bHiding before it clears m_bActive, so a hide in progress is always
        // seen here.
        if (m_bHiding) {
            SetEvent(m_hThreadIdle);
        }
        while (!m_bQuit && !m_bActive) {
            Sleep(kIdlePollMs);
        }
        if (m_bQuit) {
            return;  // still idle; the exit steps say so again
        }
        m_frameThreadIdle = false;
        if (m_bActive) {
            return;
        }
    }
}

// Takes one frame off the skip count if there is one. SkipFrames may replace the count on
// another thread meanwhile, so the decrease must not write back a stale value.
bool CFullScreenApp::TakeSkippedFrame() {
    DWORD remaining = m_nSkipFrames.load();
    while (remaining != 0) {
        if (m_nSkipFrames.compare_exchange_weak(remaining, remaining - 1)) {
            return true;
        }
    }
    return false;
}
