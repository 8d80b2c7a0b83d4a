// Run and its steps: the main window, the display, the frame thread's start and the message
// loop, then the teardown in a fixed order.
#include <atomic>

#include "shell/full_screen_app.h"

namespace {

constexpr DWORD kLoopTimeoutMs = 250;
constexpr DWORD kWakeMask =
    QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_SENDMESSAGE;

}  // namespace

HRESULT CFullScreenApp::Run() {
    if (m_config.hInstance == nullptr || m_config.pszTitle == nullptr ||
        m_config.dwFrameRate == 0) {
        SetError(L"Invalid configuration.", 0);
        return E_FAIL;
    }

    // One instance at a time: bring the running one to the front instead.
    HWND running = FindWindowW(m_szClassName, m_config.pszTitle);
    if (running != nullptr) {
        SetForegroundWindow(
            reinterpret_cast<HWND>(reinterpret_cast<ULONG_PTR>(running) | ULONG_PTR{1}));
        return S_OK;
    }

    HRESULT result = CreateMainWindow();
    if (result < 0) {
        return result;
    }

    result = InitDisplay();
    if (result < 0) {
        FinishRun();
        return result;
    }

    result = OnStart();
    if (result < 0) {
        OnStop();
        ShutdownDisplay();
        FinishRun();
        return result;
    }

    result = LoadAssets(m_display, m_config.hInstance);
    if (result < 0) {
        OnStop();
        ShutdownDisplay();
        FinishRun();
        return result;
    }

    m_bQuit = FALSE;
    m_bHiding = FALSE;
    ResetEvent(m_hThreadEnded);
    ResetEvent(m_hThreadIdle);
    m_frameThreadIdle = false;

    DWORD threadId = 0;
    HANDLE thread = CreateThread(nullptr, 0, FrameThreadProc, this, CREATE_SUSPENDED, &threadId);
    m_hFrameThread = thread;
    if (thread == nullptr) {
        const DWORD error = GetLastError();
        SetError(L"Could not create primary thread.", static_cast<HRESULT>(error));
        OnStop();
        ShutdownDisplay();
        FinishRun();
        return E_FAIL;
    }

    // The timer runs before the thread does, so the thread's first wait is for the first tick.
    m_timer.StartTimer(m_config.dwFrameRate);
    ResumeThread(thread);

    PumpMessagesUntilThreadEnds();

    if (m_hFrameThread.load() != nullptr) {
        WaitForSingleObject(m_hFrameThread.load(), INFINITE);
        Sleep(100);
        CloseHandle(m_hFrameThread.load());
        m_hFrameThread = nullptr;
    }

    result = OnStop();
    if (result < 0) {
        ShutdownDisplay();
        FinishRun();
        return result;
    }
    ShutdownDisplay();
    FinishRun();
    return S_OK;
}

// Dispatches messages until the frame thread has ended. WM_QUIT and a failed wait only ask the
// thread to end. Besides the thread's end event the wait takes the thread handle, so the loop
// also ends when that event could not be created.
void CFullScreenApp::PumpMessagesUntilThreadEnds() {
    HANDLE handles[2];
    DWORD count = 0;
    if (m_hThreadEnded != nullptr) {
        handles[count++] = m_hThreadEnded;
    }
    handles[count++] = m_hFrameThread.load();

    for (;;) {
        const DWORD result =
            MsgWaitForMultipleObjectsEx(count, handles, kLoopTimeoutMs, kWakeMask, 0);
        if (result < WAIT_OBJECT_0 + count) {
            return;
        }
        if (result == WAIT_OBJECT_0 + count || result == WAIT_TIMEOUT) {
            MSG message;
            bool input = false;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    // The rest of the queue waits for the next pass.
                    m_bQuit = TRUE;
                    break;
                }
                TranslateMessage(&message);
                DispatchMessageW(&message);
                input = input || message.message == WM_LBUTTONDOWN || message.message == WM_KEYDOWN;
            }
            // What a tap or a key changed shows now, not at the next tick.
            if (input) {
                m_timer.TickNow();
            }
            continue;
        }
        m_bQuit = TRUE;
        // A wait that keeps failing must not outlive the thread it waits for.
        if (WaitForSingleObject(m_hFrameThread.load(), 0) == WAIT_OBJECT_0) {
            return;
        }
    }
}

HRESULT CFullScreenApp::CreateMainWindow() {
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    if (m_config.bDoubleClick != 0) {
        windowClass.style |= CS_DBLCLKS;
    }
    windowClass.lpfnWndProc = StaticWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = m_config.hInstance;
    windowClass.hIcon = LoadIconW(m_config.hInstance,
                                  MAKEINTRESOURCEW(static_cast<WORD>(m_config.nIconId & 0xFFFF)));
    windowClass.hCursor = nullptr;
    windowClass.hbrBackground = nullptr;
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = m_szClassName;
    if (RegisterClassW(&windowClass) == 0) {
        SetError(L"Could not register main window class.", 0);
        return E_FAIL;
    }

    m_hWnd = CreateWindowExW(WS_EX_TOPMOST, m_szClassName, m_config.pszTitle, WS_VISIBLE,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                             nullptr, m_config.hInstance, this);
    if (m_hWnd == nullptr) {
        SetError(L"Could not create main window.", 0);
        return E_FAIL;
    }

    SetFocus(m_hWnd);
    ShowWindow(m_hWnd, SW_SHOW);
    UpdateWindow(m_hWnd);
    SetFullScreen(m_hWnd, TRUE);
    return S_OK;
}

HRESULT CFullScreenApp::InitDisplay() {
    const DWORD mode = std::atomic_ref<DWORD>(m_config.dwDisplayMode).load();
    if (mode != 0) {
        const HRESULT result = m_display.SetDisplayMode(mode);
        if (result < 0) {
            SetError(L"Could not change display mode.", result);
            return result;
        }
    }

    HRESULT result = m_display.OpenDisplay(m_hWnd, m_config.dwOpenFlags);
    if (result < 0) {
        SetError(L"Could not open display.", result);
        return result;
    }

    result = m_display.GetBackBuffer(&m_backBuffer);
    if (result < 0) {
        SetError(L"Could not retrieve backbuffer.", result);
        // The display is open by now; close it rather than leave it to the destructor.
        ShutdownDisplay();
        return result;
    }
    return S_OK;
}

HRESULT CFullScreenApp::ShutdownDisplay() {
    m_display.CloseDisplay();
    return S_OK;
}

HRESULT CFullScreenApp::FinishRun() {
    SetFullScreen(m_hWnd, FALSE);
    if (m_szError[0] != L'\0') {
        MessageBoxW(m_hWnd, m_szError, L"Error", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    }
    if (m_hWnd != nullptr) {
        DestroyWindow(m_hWnd);
        m_hWnd = nullptr;
    }
    return S_OK;
}
