#include "platform/host/sdl/framebuffer.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/host/sdl/layout.h"
#include "platform/posix/system_calls.h"

namespace host {

void Framebuffer::Reset() {
    m_lookupFormat = SDL_PIXELFORMAT_UNKNOWN;
    m_wholeWritten = false;
    m_written = SDL_Rect{0, 0, 0, 0};
}

RowSpan ChangedRows(FramePixels a, FramePixels b) {
    const std::size_t rowBytes = kScreenWidth * sizeof(std::uint16_t);
    const auto rowDiffers = [&](int y) {
        const std::size_t at = static_cast<std::size_t>(y) * kScreenWidth;
        return std::memcmp(a.data() + at, b.data() + at, rowBytes) != 0;
    };
    RowSpan rows{0, kScreenHeight - 1};
    while (rows.first < kScreenHeight && !rowDiffers(rows.first)) {
        ++rows.first;
    }
    if (rows.first == kScreenHeight) {
        return RowSpan{};
    }
    while (!rowDiffers(rows.last)) {
        --rows.last;
    }
    return rows;
}

bool Framebuffer::WriteRows(SDL_Window* window, FramePixels frame, RowSpan rows) {
    return Write(window, frame, rows, false);
}

bool Framebuffer::WriteWhole(SDL_Window* window, FramePixels frame) {
    return Write(window, frame, RowSpan::All(), true);
}

void Framebuffer::Show(SDL_Window* window) {
    if (window != nullptr && m_wholeWritten) {
        SDL_UpdateWindowSurface(window);
        ++m_stats.repaints;
    } else if (window != nullptr && m_written.w > 0 && m_written.h > 0) {
        SDL_UpdateWindowSurfaceRects(window, &m_written, 1);
        ++m_stats.framesDrawn;
    }
    m_wholeWritten = false;
    m_written = SDL_Rect{0, 0, 0, 0};
}

void Framebuffer::PrefaultSurface(SDL_Window* window) {
    const SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr || surface->pixels == nullptr || surface->h <= 0 ||
        surface->pitch <= 0) {
        return;
    }
    void* const pixels = surface->pixels;
    const std::size_t bytes =
        static_cast<std::size_t>(surface->h) * static_cast<std::size_t>(surface->pitch);
    try {
        std::thread([pixels, bytes] { posix::PrefaultWritable(pixels, bytes); }).detach();
    } catch (const std::system_error&) {
        // Without the helper the first write faults the pages in itself.
    }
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

namespace {

bool Writable(const SDL_Surface* surface) {
    if (surface == nullptr || surface->format == nullptr || surface->pixels == nullptr) {
        return false;
    }
    const int bytesPerPixel = surface->format->BytesPerPixel;
    return bytesPerPixel >= 2 && bytesPerPixel <= 4 && surface->format->palette == nullptr;
}

}  // namespace

bool Framebuffer::CanDraw(SDL_Window* window) {
    return window != nullptr && Writable(SDL_GetWindowSurface(window));
}

// One device row into m_line as the surface's pixels of columns x0 to x1: each device pixel
// is mapped once and repeated across the columns it covers (a click's frame is on screen
// sooner when the conversion is not done factor times over).
template <int Bytes>
void Framebuffer::WriteLine(const std::uint16_t* source, int firstDeviceX, int lastDeviceX, int x0,
                            int x1, const Layout& layout) {
    // Locals: the byte stores below may alias any member, which would reload each of them per
    // pixel.
    const std::uint32_t* const red = m_red.data();
    const std::uint32_t* const green = m_green.data();
    const std::uint32_t* const blue = m_blue.data();
    const int left = layout.left;
    const int factor = layout.factor;
    constexpr int kOffset = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 0 : 4 - Bytes;
    std::uint8_t* out = m_line.data();
    for (int deviceX = firstDeviceX; deviceX <= lastDeviceX; ++deviceX) {
        const std::uint16_t rgb = source[deviceX];
        const std::uint32_t value = red[rgb >> 11] | green[(rgb >> 5) & 0x3F] | blue[rgb & 0x1F];
        std::uint8_t bytes[4];
        std::memcpy(bytes, &value, 4);
        const int from = std::max(x0, left + deviceX * factor);
        const int to = std::min(x1, left + (deviceX + 1) * factor);
        for (int wx = from; wx < to; ++wx) {
            std::memcpy(out, bytes + kOffset, Bytes);
            out += Bytes;
        }
    }
}

// Every row and the bars when whole, else the given rows. False when the window could not
// show them.
bool Framebuffer::Write(SDL_Window* window, FramePixels frame, RowSpan rows, bool whole) {
    if (window == nullptr || rows.Empty()) {
        return false;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!Writable(surface)) {
        return false;
    }
    const int bytesPerPixel = surface->format->BytesPerPixel;
    BuildLookup(surface->format);
    const int firstRow = std::max(0, rows.first);
    const int lastRow = std::min(kScreenHeight - 1, rows.last);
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
    // The device columns that show, the outer ones possibly in part.
    const int firstDeviceX = (x0 - layout.left) / factor;
    const int lastDeviceX = (x1 - 1 - layout.left) / factor;
    for (int y = firstRow; y <= lastRow && spanBytes > 0; ++y) {
        const std::uint16_t* source = frame.data() + static_cast<std::size_t>(y) * kScreenWidth;
        switch (bytesPerPixel) {
            case 4:
                WriteLine<4>(source, firstDeviceX, lastDeviceX, x0, x1, layout);
                break;
            case 3:
                WriteLine<3>(source, firstDeviceX, lastDeviceX, x0, x1, layout);
                break;
            default:
                WriteLine<2>(source, firstDeviceX, lastDeviceX, x0, x1, layout);
                break;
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
        m_wholeWritten = true;
        return true;
    }
    SDL_Rect rect;
    rect.x = x0;
    rect.w = x1 - x0;
    rect.y = std::max(0, layout.top + firstRow * factor);
    const int bottom = std::min(surface->h, layout.top + (lastRow + 1) * factor);
    rect.h = bottom - rect.y;
    if (rect.w > 0 && rect.h > 0) {
        SDL_UnionRect(&m_written, &rect, &m_written);
    }
    return true;
}

}  // namespace host
