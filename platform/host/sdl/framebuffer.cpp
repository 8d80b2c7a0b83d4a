#include "platform/host/sdl/framebuffer.h"

#include <algorithm>
#include <cstring>

#include "platform/host/sdl/layout.h"

namespace host {

Framebuffer::Framebuffer() : m_shown(std::make_unique<Frame>()) {}

void Framebuffer::Reset() {
    m_lookupFormat = SDL_PIXELFORMAT_UNKNOWN;
    *m_shown = Frame{};
}

bool Framebuffer::Draw(SDL_Window* window, const Frame& frame) {
    return Blit(window, frame, false);
}

// Shown starts zeroed, and RGB 565 zero is black.
void Framebuffer::Repaint(SDL_Window* window) {
    Blit(window, *m_shown, true);
}

// SDL maps a colour into a format without a palette (every format of two bytes a pixel or
// more) as the OR of one term per channel, each carrying the alpha bits: one small table a
// channel gives what a table of all 65,536 values would, in 512 bytes instead of 256 KB.
void Framebuffer::BuildLookup(const SDL_PixelFormat* format) {
    if (format->format == m_lookupFormat) {
        return;
    }
    for (unsigned v = 0; v < m_red.size(); ++v) {
        const Rgb888 c = WidenRgb565(static_cast<std::uint16_t>(v << 11));
        m_red[v] = SDL_MapRGB(format, c.r, 0, 0);
    }
    for (unsigned v = 0; v < m_green.size(); ++v) {
        const Rgb888 c = WidenRgb565(static_cast<std::uint16_t>(v << 5));
        m_green[v] = SDL_MapRGB(format, 0, c.g, 0);
    }
    for (unsigned v = 0; v < m_blue.size(); ++v) {
        const Rgb888 c = WidenRgb565(static_cast<std::uint16_t>(v));
        m_blue[v] = SDL_MapRGB(format, 0, 0, c.b);
    }
    m_lookupFormat = format->format;
}

// Every row when whole (and the bars black), else only the rows that differ from the frame on
// screen, and nothing when none does. False when the window could not show it.
bool Framebuffer::Blit(SDL_Window* window, const Frame& frame, bool whole) {
    if (window == nullptr) {
        return false;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || surface->format == nullptr || surface->pixels == nullptr) {
        return false;
    }
    const int bytesPerPixel = surface->format->BytesPerPixel;
    if (bytesPerPixel < 2 || bytesPerPixel > 4 || surface->format->palette != nullptr) {
        return false;
    }
    BuildLookup(surface->format);
    int firstRow = 0;
    int lastRow = kScreenHeight - 1;
    if (!whole) {
        const std::uint16_t* a = frame.pixels.data();
        const std::uint16_t* b = m_shown->pixels.data();
        const std::size_t rowBytes = kScreenWidth * sizeof(std::uint16_t);
        while (firstRow < kScreenHeight &&
               std::memcmp(a + firstRow * kScreenWidth, b + firstRow * kScreenWidth, rowBytes) ==
                   0) {
            ++firstRow;
        }
        if (firstRow == kScreenHeight) {
            ++m_stats.framesSkipped;
            return true;
        }
        while (std::memcmp(a + lastRow * kScreenWidth, b + lastRow * kScreenWidth, rowBytes) == 0) {
            --lastRow;
        }
    }
    const Layout layout = FitLayout(surface->w, surface->h);
    const int factor = layout.factor;
    // The picture's columns that lie inside the surface.
    const int x0 = std::max(0, layout.left);
    const int x1 = std::min(surface->w, layout.left + kScreenWidth * factor);
    if (whole) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return false;
    }
    auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
    const std::size_t pitch = static_cast<std::size_t>(surface->pitch);
    const std::size_t spanBytes =
        x1 > x0 ? static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(bytesPerPixel) : 0;
    m_line.resize(spanBytes);
    for (int y = firstRow; y <= lastRow && spanBytes > 0; ++y) {
        const std::uint16_t* source =
            frame.pixels.data() + static_cast<std::size_t>(y) * kScreenWidth;
        std::uint8_t* out = m_line.data();
        for (int wx = x0; wx < x1; ++wx) {
            const int deviceX = (wx - layout.left) / factor;  // 0..239 by the bounds above
            const std::uint16_t rgb = source[deviceX];
            const std::uint32_t value =
                m_red[rgb >> 11] | m_green[(rgb >> 5) & 0x3F] | m_blue[rgb & 0x1F];
            if (bytesPerPixel == 4) {
                std::memcpy(out, &value, 4);
            } else if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
                std::memcpy(out, &value, static_cast<std::size_t>(bytesPerPixel));
            } else {
                std::memcpy(out,
                            reinterpret_cast<const std::uint8_t*>(&value) + (4 - bytesPerPixel),
                            static_cast<std::size_t>(bytesPerPixel));
            }
            out += bytesPerPixel;
        }
        for (int r = 0; r < factor; ++r) {
            const int wy = layout.top + y * factor + r;
            if (wy < 0 || wy >= surface->h) {
                continue;
            }
            std::memcpy(pixels + static_cast<std::size_t>(wy) * pitch +
                            static_cast<std::size_t>(x0) * static_cast<std::size_t>(bytesPerPixel),
                        m_line.data(), spanBytes);
        }
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    if (whole) {
        SDL_UpdateWindowSurface(window);
        ++m_stats.repaints;
    } else {
        SDL_Rect rect;
        rect.x = x0;
        rect.w = x1 - x0;
        rect.y = std::max(0, layout.top + firstRow * factor);
        const int bottom = std::min(surface->h, layout.top + (lastRow + 1) * factor);
        rect.h = bottom - rect.y;
        if (rect.w > 0 && rect.h > 0) {
            SDL_UpdateWindowSurfaceRects(window, &rect, 1);
        }
    }
    if (&frame != m_shown.get()) {
        *m_shown = frame;
    }
    ++m_stats.framesDrawn;
    return true;
}

}  // namespace host
