// The device's frames in the SDL window's surface: laid out by FitLayout (layout.h), each RGB
// 565 value looked up in colour tables made for the surface's pixel format, blitted
// nearest-neighbour a row at a time. It keeps no frame of its own: the host says which rows to
// write from the one frame it keeps, under the lock that guards that frame, and puts them on
// screen afterwards without it (Show), so the frame thread never waits for the X server.
// Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/sdl/layout.h"
#include "platform/host/sdl/sdl_host.h"

namespace host {

// Rows first..last of a frame; empty when last < first.
struct RowSpan {
    int first = 0;
    int last = -1;

    bool Empty() const { return last < first; }
    static RowSpan All() { return {0, kScreenHeight - 1}; }
};

// The rows in which the two frames differ, from the first to the last such row.
RowSpan ChangedRows(FramePixels a, FramePixels b);

class Framebuffer {
  public:
    // A new window: the colour table is made again.
    void Reset();
    // Writes those rows of frame into the window surface; false when the window could not show
    // them.
    bool WriteRows(SDL_Window* window, FramePixels frame, RowSpan rows);
    // Writes the whole window: black bars and every row of frame.
    bool WriteWhole(SDL_Window* window, FramePixels frame);
    // Whether the window's surface is one this writes: SDL gives none for some screens (the
    // 30-bit ones), and a palette or 1 byte a pixel is not written.
    static bool CanDraw(SDL_Window* window);
    // Puts on screen what was written since the last Show.
    void Show(SDL_Window* window);
    // A new window's surface is shared memory whose pages the kernel hands out on first touch,
    // a millisecond or more for a 480 x 640 one: this has them faulted in on a helper thread,
    // beside the device's start, so that the first frame's write does not wait for them. It
    // changes no byte, and the helper only names the memory to the kernel: a surface that SDL
    // frees meanwhile costs nothing.
    static void PrefaultSurface(SDL_Window* window);

    const SdlHost::Stats& Stats() const { return m_stats; }

  private:
    bool Write(SDL_Window* window, FramePixels frame, RowSpan rows, bool whole);
    void BuildLookup(const SDL_PixelFormat* format);
    template <int Bytes>
    void WriteLine(const std::uint16_t* source, int firstDeviceX, int lastDeviceX, int x0, int x1,
                   const Layout& layout);

    // Each RGB 565 channel's value to its part of the surface's pixel value.
    std::array<std::uint32_t, 32> m_red{};
    std::array<std::uint32_t, 64> m_green{};
    std::array<std::uint32_t, 32> m_blue{};
    Uint32 m_lookupFormat = SDL_PIXELFORMAT_UNKNOWN;
    std::vector<std::uint8_t> m_line;  // one scaled row
    // Written and not yet shown: the whole window, or this part of it.
    bool m_wholeWritten = false;
    SDL_Rect m_written{0, 0, 0, 0};
    SdlHost::Stats m_stats;
};

}  // namespace host
