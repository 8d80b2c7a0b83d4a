// The device's frames in the SDL window's surface: laid out by FitLayout (layout.h), each RGB
// 565 value looked up in colour tables made for the surface's pixel format, blitted
// nearest-neighbour a row at a time. A frame redraws only the rows that differ from the frame on
// screen, and nothing when none does; a repaint redraws the window whole, bars included.
// Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/sdl/sdl_host.h"

namespace host {

class Framebuffer {
  public:
    Framebuffer();

    // A new window: the frame on screen is black, the colour table is made again.
    void Reset();
    // The rows of frame that differ from the frame on screen; false when the window could not
    // show it.
    bool Draw(SDL_Window* window, const Frame& frame);
    // The frame on screen again, bars included (black before the first frame).
    void Repaint(SDL_Window* window);

    const SdlHost::Stats& Stats() const { return m_stats; }

  private:
    bool Blit(SDL_Window* window, const Frame& frame, bool whole);
    void BuildLookup(const SDL_PixelFormat* format);

    std::unique_ptr<Frame> m_shown;
    // Each RGB 565 channel's value to its part of the surface's pixel value.
    std::array<std::uint32_t, 32> m_red{};
    std::array<std::uint32_t, 64> m_green{};
    std::array<std::uint32_t, 32> m_blue{};
    Uint32 m_lookupFormat = SDL_PIXELFORMAT_UNKNOWN;
    std::vector<std::uint8_t> m_line;  // one scaled row
    SdlHost::Stats m_stats;
};

}  // namespace host
