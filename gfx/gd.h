// The drawing library: display, back buffer, surfaces, bitmap fonts, key input and frame timer,
// over the host's 240 x 320 RGB 565 screen.
//
// Every operation returns a signed 32-bit result: negative on failure, 0 (GD_OK) on success,
// and a few positive or informational success codes named below. Objects are held by value
// and are neither copied nor moved. Colours are 24-bit 0xRRGGBB values, converted to RGB 565;
// 0xFF00FF is magenta, the usual colour key.
//
// How the library behaves where a caller could wonder:
//
// Colours. A 24-bit 0xRRGGBB value becomes RGB 565 by keeping the top 5, 6 and 5 bits of red,
// green and blue; bits 24 to 31 are ignored. So 0xFF00FF is 0xF81F and 0x282828 is 0x2945.
//
// Colour keys. A key is compared in RGB 565, the surfaces' only pixel format: a source pixel
// is transparent in a keyed blit when its word equals the key's 565 word. Image colours are
// converted when the image is decoded, so every 24-bit colour that rounds to the key's word
// (magenta: red and blue 0xF8 to 0xFF, green 0x00 to 0x03) is transparent too; artwork keeps
// such near-magentas out of its opaque parts. Pixels written through GetBuffer or FillRect are
// keyed the same way. A GIF's own transparent index is ignored: its pixels keep their colour.
//
// Clipping. Every blit, fill and text is clipped to the source and to the destination with
// 64-bit arithmetic: any coordinates and any rectangle (negative, huge, inverted) are safe.
// Rectangles are (left, top)-(right, bottom), right and bottom exclusive; an empty or
// inverted one draws nothing and succeeds. A part of a source rectangle outside the source is
// dropped and the rest stays where it would have landed. Blitting a surface onto itself, or
// between two surfaces that name the back buffer, copies as if through a temporary.
//
// Empty surfaces. A surface holds no pixels until CreateSurface or GetBackBuffer succeeds, and
// again after a failed CreateSurface. Then GetWidth and GetHeight return 0; SetColorKey,
// BltFast, DrawTextW, FillRect, GetBuffer and CreateFont on it, and BltFast with it as the
// source, draw nothing and return GDERR_EMPTYSURFACE; DrawTextW with a font that holds no
// glyphs (empty, or CreateFont never succeeded on it) returns GDERR_NOTAFONT.
//
// Effect records and flags. The effect records (GDBLTFASTFX, ...) must be null and unknown
// flag bits are refused, both with GDERR_INVALIDPARAMS, so a caller never gets an effect
// silently dropped.
//
// Images. CreateSurface(instance, id, type) reads resource `id` of type "GIF" (any case)
// through FindResourceW, LoadResource, SizeofResource and LockResource. The surface gets the
// GIF's logical screen size (at most kMaxSurfaceSide on each side); the first image is drawn
// into it at its offset and the rest takes the background colour of the global colour map
// (black without one). Later images are not read. The image must lie within the screen, have
// a colour map and only indices inside that map; interlaced images are supported. Anything
// else is refused with GDERR_BADIMAGE, and a refused or missing image leaves the surface empty.
// A new image replaces the old one completely: its colour key is cleared and a font made of it
// is a plain surface again.
//
// Fonts. CreateFont reads the strip's top pixel row: each maximal run of white (0xFFFFFF, 565
// 0xFFFF) pixels marks one glyph cell, left to right for the codes 32 to 127; any other colour
// separates cells. Exactly 96 runs are required (else GDERR_BADFONTSTRIP and the surface stays
// a plain surface). A glyph is its cell's columns, rows 1 to height - 1. The line height (and
// GetHeight) is the strip's height including the mark row: a text drawn at y puts glyph row r
// on row y + r, so row y itself stays free. Glyphs follow each other without added spacing,
// each advancing by its cell's width: the strip's cells carry their own spacing. Glyph pixels
// equal to the font's colour key are not drawn; a font with no key uses magenta 0xFF00FF.
// Characters outside 32 to 127 draw as the space glyph. A right-aligned text (flags 3) ends
// just left of x (it covers x - width to x - 1); a centred one (258) starts at
// x - width / 2, the odd pixel going right.
//
// Display. Mode 1 is the device's 240 x 320 portrait screen, the only mode; others return
// GDERR_INVALIDMODE. The mode may be set before or while the display is open. Open flags:
// GDOPEN_FULLSCREEN (0x1000) asks for the whole screen, which is also what 0 gives since the
// host has no other layout; other bits are refused. Only one display is open per process.
// The back buffer starts black. SuspendDisplay releases the screen (Flip then presents
// nothing and returns GDERR_DISPLAYSUSPENDED); ResumeDisplay after a suspend, and
// SetDisplayMode while open, replace the back buffer with a new black one: surfaces fetched
// earlier keep drawing into the old one, which is never shown again, and the next Flip returns
// GDERR_BACKBUFFERLOST once and presents nothing. GetBackBuffer after the loss clears it.
// Flip hands the back buffer to the host only when it was written since the last flip: a
// picture the host already has costs neither a copy nor a present.
// DeviceToLogical maps with the current mode; mode 1 is the identity (device and display
// coordinates agree, points outside the screen are passed on unchanged).
//
// Input. OpenInput takes the keys, CloseInput releases them (opening twice or closing while
// closed is harmless). GetKeyList lists the virtual-key codes 0x01 to 0xFE that
// GetAsyncKeyState reports as down, ascending, at most 32, the unused entries zero; while the
// input is closed it returns an empty list and GDERR_INPUTNOTOPEN.
//
// Timer. Ticks lie on a steady-clock grid: tick n comes at start + n * (1 s / rate), computed
// exactly in nanoseconds, so waits never accumulate drift. WaitForNextFrame sleeps until the
// next tick and returns GD_OK. When that tick has already passed it returns GDINFO_FRAMELATE at
// once and moves on to the first tick still ahead on the same grid: missed ticks are dropped,
// not caught up in a burst. StartTimer (1 to 1000 frames a second) restarts the grid from now;
// a wait in progress then waits for the new grid's first tick. TickNow (something new to show)
// ends the wait in progress, or else the next, at once and restarts the grid from that moment.
//
// Threads. CGapiDisplay and CGapiTimer may be called from any thread; DeviceToLogical takes no
// lock, so the main thread never waits for a Flip. A surface, a font or an input is used by
// one thread at a time (the frame thread draws; assets are loaded before it runs or on it).
// The fault plan of gfx/testing.h (in the tests' build of the library only) is thread-safe.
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

// The library's other failures.
// A null pointer, an effect record, an unknown flag, a size out of range.
inline constexpr HRESULT GDERR_INVALIDPARAMS = static_cast<HRESULT>(0xC8660010u);
inline constexpr HRESULT GDERR_OUTOFMEMORY = static_cast<HRESULT>(0xC8660020u);
// The surface (or the source) holds no pixels.
inline constexpr HRESULT GDERR_EMPTYSURFACE = static_cast<HRESULT>(0xC8660030u);
// DrawTextW: the font holds no glyphs (CreateFont did not succeed on it).
inline constexpr HRESULT GDERR_NOTAFONT = static_cast<HRESULT>(0xC8660040u);
// CreateFont: the mark row does not give 96 cells, or the strip has no glyph rows.
inline constexpr HRESULT GDERR_BADFONTSTRIP = static_cast<HRESULT>(0xC8660050u);
// CreateSurface: no resource of that id and type.
inline constexpr HRESULT GDERR_RESOURCENOTFOUND = static_cast<HRESULT>(0xC8660060u);
// CreateSurface: a resource type other than "GIF".
inline constexpr HRESULT GDERR_UNSUPPORTEDFORMAT = static_cast<HRESULT>(0xC8660070u);
// CreateSurface: the GIF is malformed, truncated or larger than kMaxSurfaceSide.
inline constexpr HRESULT GDERR_BADIMAGE = static_cast<HRESULT>(0xC8660080u);
// GetBuffer on a surface already locked; CreateSurface or GetBackBuffer into a locked one.
inline constexpr HRESULT GDERR_LOCKEDSURFACE = static_cast<HRESULT>(0xC8660090u);
// ReleaseBuffer without GetBuffer.
inline constexpr HRESULT GDERR_NOTLOCKED = static_cast<HRESULT>(0xC86600A0u);
// SetDisplayMode: a mode the device lacks.
inline constexpr HRESULT GDERR_INVALIDMODE = static_cast<HRESULT>(0xC86600B0u);
// OpenDisplay: a display of this process is already open.
inline constexpr HRESULT GDERR_DISPLAYOPEN = static_cast<HRESULT>(0xC86600C0u);
// GetBackBuffer, Flip, SuspendDisplay, CloseDisplay: the display is not open.
inline constexpr HRESULT GDERR_DISPLAYNOTOPEN = static_cast<HRESULT>(0xC86600D0u);
// Flip: the display is suspended.
inline constexpr HRESULT GDERR_DISPLAYSUSPENDED = static_cast<HRESULT>(0xC86600E0u);
// OpenDisplay: the host has no screen to present to (no desktop display).
inline constexpr HRESULT GDERR_NOSCREEN = static_cast<HRESULT>(0xC8660100u);
// GetKeyList: the input is not open.
inline constexpr HRESULT GDERR_INPUTNOTOPEN = static_cast<HRESULT>(0xC8660110u);
// WaitForNextFrame: StartTimer has not succeeded yet.
inline constexpr HRESULT GDERR_TIMERNOTSTARTED = static_cast<HRESULT>(0xC8660140u);

// The largest width or height of a surface.
inline constexpr DWORD kMaxSurfaceSide = 4096;

// DrawTextW alignment flags.
inline constexpr DWORD GDDRAWTEXT_LEFT = 0;      // the text starts at x
inline constexpr DWORD GDDRAWTEXT_RIGHT = 3;     // the text ends at x
inline constexpr DWORD GDDRAWTEXT_CENTER = 258;  // the text is centred on x
// BltFast flag: honour the source's colour key.
inline constexpr DWORD GDBLTFAST_KEYSRC = 1;
// OpenDisplay flag: the display takes the whole device screen.
inline constexpr DWORD GDOPEN_FULLSCREEN = 0x1000;
// SetDisplayMode: the device's 240 x 320 portrait screen.
inline constexpr DWORD GDDISPLAYMODE_PORTRAIT = 1;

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
    // An off-screen surface of the given size (1 to kMaxSurfaceSide each), filled with black.
    HRESULT CreateSurface(DWORD width, DWORD height);

    HRESULT SetColorKey(DWORD color);
    // Copies the source rectangle (null: the whole source) with its top-left corner at (x, y).
    HRESULT BltFast(LONG x, LONG y, CGapiSurface* source, const RECT* sourceRect, DWORD flags,
                    const GDBLTFASTFX* fx);
    // `reserved` may be null; otherwise it receives the text's width in pixels.
    HRESULT DrawTextW(LONG x, LONG y, LPCWSTR text, CGapiBitmapFont* font, DWORD flags,
                      const GDTEXTFX* fx, DWORD* reserved);
    // Fills the rectangle (null: the whole surface); flags must be 0.
    HRESULT FillRect(const RECT* rect, DWORD color, DWORD flags, const GDFILLRECTFX* fx);
    DWORD GetWidth() const;
    DWORD GetHeight() const;
    // A value that is the same at two moments only if nothing that drawing onto or from the
    // surface depends on (its pixels, which store it names, its key, its glyphs) changed in
    // between; never the same twice while the surface or its store is locked. Any value is
    // used once: stamps are never reused, across surfaces either.
    std::uint64_t GetChangeStamp() const;
    // The same at two moments only if no surface's change stamp moved in between, whichever
    // surface: one look for a frame drawn from many. Never the same twice while any is locked.
    static std::uint64_t GetLibraryChangeStamp();
    // Locks the pixels for direct access until ReleaseBuffer; pitches are 2 and 2 * width.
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
    // row of marks. The font's height is the strip's height. Flags must be 0.
    HRESULT CreateFont(DWORD flags, const GDFONTFX* fx);
};

class CGapiDisplay {
  public:
    CGapiDisplay();
    ~CGapiDisplay();
    CGapiDisplay(const CGapiDisplay&) = delete;
    CGapiDisplay& operator=(const CGapiDisplay&) = delete;

    HRESULT SetDisplayMode(DWORD mode);  // 1: the 240 x 320 portrait screen
    // Attaches the host screen for the window (which must exist).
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
    // Any thread: the wait in progress, or else the next one, returns GD_OK at once, and the
    // ticks go on from that moment at the same rate. Several calls before it count as one.
    HRESULT TickNow();

    struct Impl;

  private:
    std::unique_ptr<Impl> m_impl;
};
