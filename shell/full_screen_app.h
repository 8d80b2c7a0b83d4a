// The full-screen application shell: the application object with its hooks, the run loop, the
// frame thread and the main window's procedure. A program derives from CFullScreenApp and
// overrides the hooks it needs.
#pragma once

#include <atomic>

#include "gfx/gd.h"
#include "platform/coredll.h"

// Posted by the frame thread to the main window when a hide was requested.
inline constexpr UINT WM_HIDEAPP = WM_USER + 1;

// Start-up configuration, copied whole into the application object.
struct APPCONFIG {
    HINSTANCE hInstance;  // owner of the window class, the window, the icon and the images
    LPCWSTR pszTitle;     // window title and prefix of the window class name
    DWORD dwFrameRate;    // frames per second
    DWORD dwOpenFlags;    // flags for CGapiDisplay::OpenDisplay
    DWORD dwDisplayMode;  // set before the display opens; 0 leaves the mode alone
    BOOL bDoubleClick;    // non-zero: the window class gets double-click messages
    LONG nIconId;         // icon resource of the window class, used as a 16-bit id
    DWORD dwReserved[2];  // nothing reads them
};

class CFullScreenApp {
  public:
    static constexpr int kTextUnits = 260;  // both text buffers, terminator included

    explicit CFullScreenApp(const APPCONFIG& config);
    CFullScreenApp(const CFullScreenApp&) = delete;
    CFullScreenApp& operator=(const CFullScreenApp&) = delete;

    // Hooks, in table order. Each returns a result code (negative on failure) except
    // HandleWindowMessage, which returns the message's result.
    virtual HRESULT Run();
    virtual HRESULT RequestQuit();
    virtual HRESULT RequestHide();
    virtual HRESULT SkipFrames(DWORD count);
    virtual HRESULT RequestDisplayMode(DWORD mode);
    virtual HRESULT SetError(LPCWSTR text, HRESULT code);
    virtual HRESULT OnStart();
    virtual HRESULT OnStop();
    virtual HRESULT LoadAssets(CGapiDisplay& display, HINSTANCE instance);
    virtual HRESULT DrawFrame(CGapiSurface& backBuffer, DWORD frameFlags);
    virtual HRESULT OnKeyPress(DWORD virtualKey, const _GDKEYLIST& keyList);
    virtual HRESULT OnKeyRelease(DWORD virtualKey, const _GDKEYLIST& keyList);
    virtual HRESULT OnPenDown(LONG x, LONG y);
    virtual HRESULT OnPenUp(LONG x, LONG y);
    virtual HRESULT OnPenDoubleTap(LONG x, LONG y);
    virtual HRESULT OnPenMove(LONG x, LONG y);
    virtual LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual ~CFullScreenApp();

    // DrawFrame's frame flags.
    static constexpr DWORD kFrameLate = 1;       // the last wait for the timer came back late
    static constexpr DWORD kFrameAfterIdle = 2;  // the last pass idled while hidden

  protected:
    // Steps of Run.
    HRESULT CreateMainWindow();
    HRESULT InitDisplay();
    HRESULT ShutdownDisplay();
    HRESULT FinishRun();

    static DWORD FrameThreadProc(LPVOID parameter);
    static LRESULT StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static HRESULT SetFullScreen(HWND window, BOOL on);

    // Shared between the main thread and the frame thread: the flags are atomic words and the
    // writes keep the orders the hide handshake relies on.
    HWND m_hWnd;
    std::atomic<BOOL> m_bActive;
    std::atomic<BOOL> m_bModeChangePending;
    std::atomic<BOOL> m_bHideRequested;
    std::atomic<DWORD> m_nSkipFrames;
    std::atomic<HANDLE> m_hFrameThread;  // written by the main thread only
    std::atomic<BOOL> m_bQuit;
    std::atomic<BOOL> m_bHiding;
    HANDLE m_hThreadEnded;
    HANDLE m_hThreadIdle;
    WCHAR m_szError[kTextUnits];
    WCHAR m_szClassName[kTextUnits];
    APPCONFIG m_config;
    CGapiDisplay m_display;
    CGapiSurface m_backBuffer;
    CGapiInput m_input;
    CGapiTimer m_timer;

  private:
    // The frame thread is idle (or has ended): set before m_hThreadIdle is signalled, cleared
    // when it draws again. The hide waits for this rather than for the event alone, which may
    // have been taken already or be left over from an earlier pause.
    std::atomic<bool> m_frameThreadIdle{false};

    void PumpMessagesUntilThreadEnds();
    void Idle();
    void RunFrames();
    bool TakeSkippedFrame();
    void Hide(HWND window);
    void ComeBack(HWND window);
    POINT PenPoint(LPARAM lParam);
};

// The application object whose window is the main window; set on WM_CREATE.
extern CFullScreenApp* g_pApp;
