// The application object: construction, destruction, the flag hooks, the error text and the
// hooks that do nothing until a program overrides them.
#include "shell/full_screen_app.h"

#include <cwchar>

#include "gfx/gd.h"
#include "shell/text.h"

CFullScreenApp* g_pApp = nullptr;

// The library objects are members and so are built before the body runs; the body then does
// the rest in order.
CFullScreenApp::CFullScreenApp(const APPCONFIG& config) {
    m_config = config;

    m_bActive = TRUE;
    m_hWnd = nullptr;
    m_bModeChangePending = FALSE;
    m_bHideRequested = FALSE;
    m_nSkipFrames = 0;
    m_hFrameThread = nullptr;
    m_bQuit = FALSE;
    m_bHiding = FALSE;

    // A refused event stays null: the run loop also waits on the thread itself, and setting or
    // waiting on a null handle fails at once instead of blocking.
    m_hThreadEnded = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hThreadIdle = CreateEventW(nullptr, FALSE, FALSE, nullptr);

    m_szError[0] = L'\0';

    m_szClassName[0] = L'\0';
    if (m_config.pszTitle != nullptr) {
        shell::CopyText(m_szClassName, kTextUnits, m_config.pszTitle);
        shell::AppendText(m_szClassName, kTextUnits, L" WndCls");
    }
}

CFullScreenApp::~CFullScreenApp() {
    if (m_hThreadEnded != nullptr) {
        CloseHandle(m_hThreadEnded);
    }
    if (m_hThreadIdle != nullptr) {
        CloseHandle(m_hThreadIdle);
    }
    // The window is gone by now; keep a late message from reaching a dead object.
    if (g_pApp == this) {
        g_pApp = nullptr;
    }
}

HRESULT CFullScreenApp::RequestQuit() {
    m_bQuit = TRUE;
    return S_OK;
}

HRESULT CFullScreenApp::RequestHide() {
    m_bHideRequested = TRUE;
    return S_OK;
}

HRESULT CFullScreenApp::SkipFrames(DWORD count) {
    if (count == 0) {
        return E_FAIL;
    }
    m_nSkipFrames = count;
    return S_OK;
}

HRESULT CFullScreenApp::RequestDisplayMode(DWORD mode) {
    // The frame thread reads the mode once it sees the pending flag, so the mode goes first.
    std::atomic_ref<DWORD>(m_config.dwDisplayMode).store(mode);
    if (m_hFrameThread.load() != nullptr) {
        m_bModeChangePending = TRUE;
    }
    return S_OK;
}

HRESULT CFullScreenApp::SetError(LPCWSTR text, HRESULT code) {
    if (text == nullptr) {
        shell::CopyText(m_szError, kTextUnits, L"Invalid error code description.");
        return E_FAIL;
    }
    if (code == GDERR_INCOMPATIBLEDISPLAY) {
        shell::CopyText(m_szError, kTextUnits,
                        L"This application requires a 16-bit Pocket PC or Smartphone.");
        return S_OK;
    }
    if (code == GDERR_NODRIVER) {
        shell::CopyText(m_szError, kTextUnits,
                        L"Missing or incorrect file: \"gx.dll\". Please copy this file to the "
                        L"\\windows folder on this device.");
        return S_OK;
    }
    shell::CopyText(m_szError, kTextUnits, text);
    if (code != 0) {
        WCHAR suffix[32];
        std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L"\nError code=0x%x.",
                      static_cast<unsigned>(static_cast<DWORD>(code)));
        shell::AppendText(m_szError, kTextUnits, suffix);
    }
    return S_OK;
}

HRESULT CFullScreenApp::OnStart() {
    return S_OK;
}

HRESULT CFullScreenApp::OnStop() {
    return S_OK;
}

HRESULT CFullScreenApp::LoadAssets(CGapiDisplay& display, HINSTANCE instance) {
    (void)display;
    (void)instance;
    return S_OK;
}

HRESULT CFullScreenApp::DrawFrame(CGapiSurface& backBuffer, DWORD frameFlags) {
    (void)backBuffer;
    (void)frameFlags;
    return S_OK;
}

HRESULT CFullScreenApp::OnKeyPress(DWORD virtualKey, const _GDKEYLIST& keyList) {
    (void)virtualKey;
    (void)keyList;
    return S_OK;
}

HRESULT CFullScreenApp::OnKeyRelease(DWORD virtualKey, const _GDKEYLIST& keyList) {
    (void)virtualKey;
    (void)keyList;
    return S_OK;
}

HRESULT CFullScreenApp::OnPenDown(LONG x, LONG y) {
    (void)x;
    (void)y;
    return S_OK;
}

HRESULT CFullScreenApp::OnPenUp(LONG x, LONG y) {
    (void)x;
    (void)y;
    return S_OK;
}

HRESULT CFullScreenApp::OnPenDoubleTap(LONG x, LONG y) {
    (void)x;
    (void)y;
    return S_OK;
}

HRESULT CFullScreenApp::OnPenMove(LONG x, LONG y) {
    (void)x;
    (void)y;
    return S_OK;
}
