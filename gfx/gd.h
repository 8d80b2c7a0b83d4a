// The drawing library: display, back buffer, surfaces, bitmap fonts, key input and frame timer,
// over the host's 240 x 320 RGB 565 screen.
//
// Every operation returns a signed 32-bit result: negative on failure, 0 (GD_OK) on success,
// and a few positive or informational success codes named below. Objects are held by value
// and are neither copied nor moved. Colours are 24-bit 0xRRGGBB values, converted to RGB 565;
// 0xFF00FF is magenta, the usual colour key.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/coredll.h"

// Result codes the caller may rely on.
inline constexpr HRESULT GD_OK = 0;
// Flip: the back buffer was lost (after a resume or a mode change); fetch it again.
inline constexpr HRESULT GDERR_BACKBUFFERLOST = static_cast<HRESULT>(0xC86600F0u);
// OpenDisplay: the screen is not a 16-bit one the library can drive.
inline constexpr HRESULT GDERR_INCOMPATIBLEDISPLAY = static_cast<HRESULT>(0xC8660120u);
// OpenDisplay: the display driver is missing.
inline constexpr HRESULT GDERR_NODRIVER = static_cast<HRESULT>(0xC8660130u);
// WaitForNextFrame: the tick had already passed; returned at once (a success code).
inline constexpr HRESULT GDINFO_FRAMELATE = static_cast<HRESULT>(0x48660100u);

// DrawTextW alignment flags.
inline constexpr DWORD GDDRAWTEXT_LEFT = 0;      // the text starts at x
inline constexpr DWORD GDDRAWTEXT_RIGHT = 3;     // the text ends at x
inline constexpr DWORD GDDRAWTEXT_CENTER = 258;  // the text is centred on x
// BltFast flag: honour the source's colour key.
inline constexpr DWORD GDBLTFAST_KEYSRC = 1;

// Direct pixel access: pixel (x, y) is the RGB 565 word at pBuffer + x*lXPitch + y*lYPitch.
struct GDBUFFERDESC {
    DWORD dwWidth;
    DWORD dwHeight;
    LONG lXPitch;
    LONG lYPitch;
    void* pBuffer;
};

// The keys that are down, as device virtual-key codes.
struct _GDKEYLIST {
    DWORD dwCount;
    DWORD dwKeys[32];
};

// Effect records are accepted for the call shapes the program uses and must be null.
struct GDBLTFASTFX;
struct GDFILLRECTFX;
struct GDTEXTFX;
struct GDFONTFX;

class CGapiBitmapFont;
class CGapiDisplay;

class CGapiSurface {
  public:
    CGapiSurface();
    virtual ~CGapiSurface();
    CGapiSurface(const CGapiSurface&) = delete;
    CGapiSurface& operator=(const CGapiSurface&) = delete;

    // Loads an image resource (type "GIF") of the instance; a surface that held an image gets
    // the new one. On failure the surface is left empty.
    HRESULT CreateSurface(HINSTANCE instance, DWORD resourceId, LPCWSTR type);
    // An off-screen surface of the given size, filled with black.
    HRESULT CreateSurface(DWORD width, DWORD height);

    HRESULT SetColorKey(DWORD color);
    HRESULT BltFast(LONG x, LONG y, CGapiSurface* source, const RECT* sourceRect, DWORD flags,
                    const GDBLTFASTFX* fx);
    HRESULT DrawTextW(LONG x, LONG y, LPCWSTR text, CGapiBitmapFont* font, DWORD flags,
                      const GDTEXTFX* fx, DWORD* reserved);
    HRESULT FillRect(const RECT* rect, DWORD color, DWORD flags, const GDFILLRECTFX* fx);
    DWORD GetWidth() const;
    DWORD GetHeight() const;
    HRESULT GetBuffer(GDBUFFERDESC* description);
    HRESULT ReleaseBuffer();

    struct Impl;

  protected:
    std::unique_ptr<Impl> m_impl;
    friend class CGapiDisplay;
    friend class CGapiBitmapFont;
};

class CGapiBitmapFont : public CGapiSurface {
  public:
    CGapiBitmapFont();
    ~CGapiBitmapFont() override;

    // Turns the loaded strip of 96 glyphs (codes 32 to 127) into a font by reading its top
    // row of marks. The font's height is the strip's height.
    HRESULT CreateFont(DWORD flags, const GDFONTFX* fx);
};

class CGapiDisplay {
  public:
    CGapiDisplay();
    ~CGapiDisplay();
    CGapiDisplay(const CGapiDisplay&) = delete;
    CGapiDisplay& operator=(const CGapiDisplay&) = delete;

    HRESULT SetDisplayMode(DWORD mode);  // 1: the 240 x 320 portrait screen
    HRESULT OpenDisplay(HWND window, DWORD flags);
    HRESULT GetBackBuffer(CGapiSurface* surface);
    HRESULT Flip();
    HRESULT SuspendDisplay();
    HRESULT ResumeDisplay();
    HRESULT CloseDisplay();
    // Device screen point to display coordinates, in place. Safe from any thread.
    HRESULT DeviceToLogical(POINT* point);

    struct Impl;

  private:
    std::unique_ptr<Impl> m_impl;
};

class CGapiInput {
  public:
    CGapiInput();
    ~CGapiInput();
    CGapiInput(const CGapiInput&) = delete;
    CGapiInput& operator=(const CGapiInput&) = delete;

    HRESULT OpenInput();
    HRESULT CloseInput();
    HRESULT GetKeyList(_GDKEYLIST* keyList);

  private:
    bool m_open = false;
};

class CGapiTimer {
  public:
    CGapiTimer();
    ~CGapiTimer();
    CGapiTimer(const CGapiTimer&) = delete;
    CGapiTimer& operator=(const CGapiTimer&) = delete;

    // (Re)starts the pacing: the first tick comes one frame time from now.
    HRESULT StartTimer(DWORD framesPerSecond);
    // Sleeps until the next tick; GDINFO_FRAMELATE at once when it had already passed.
    HRESULT WaitForNextFrame();

    struct Impl;

  private:
    std::unique_ptr<Impl> m_impl;
};
