/*
 * Keeps a picture as one vector of pixels, row by row, and draws rectangles, lines, bevels and
 * copies into it. Shapes and copies end in Set, which clips, so they may lie partly or wholly off
 * the canvas.
 */
#include "canvas.h"

#include <algorithm>

namespace wavecycle::art {

Canvas::Canvas(int width, int height, Rgb fill)
    : m_width(std::max(width, 0)),
      m_height(std::max(height, 0)),
      m_pixels(static_cast<size_t>(m_width) * static_cast<size_t>(m_height), fill) {}

void Canvas::Set(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return;
    }
    m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)] =
        colour;
}

Rgb Canvas::Get(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return {};
    }
    return m_pixels[static_cast<size_t>(y) * static_cast<size_t>(m_width) + static_cast<size_t>(x)];
}

void Canvas::Fill(int left, int top, int right, int bottom, Rgb colour) {
    for (int y = std::max(top, 0); y < std::min(bottom, m_height); ++y) {
        for (int x = std::max(left, 0); x < std::min(right, m_width); ++x) {
            Set(x, y, colour);
        }
    }
}

void Canvas::HLine(int x0, int x1, int y, Rgb colour) {
    Fill(x0, y, x1 + 1, y + 1, colour);
}

void Canvas::VLine(int x, int y0, int y1, Rgb colour) {
    Fill(x, y0, x + 1, y1 + 1, colour);
}

// The dark lines go last, so the top right and bottom left corner pixels, shared with the light
// lines, end up dark.
void Canvas::Bevel(int left, int top, int right, int bottom, Rgb light, Rgb dark) {
    HLine(left, right - 1, top, light);
    VLine(left, top, bottom - 1, light);
    HLine(left, right - 1, bottom - 1, dark);
    VLine(right - 1, top, bottom - 1, dark);
}

void Canvas::Blit(const Canvas& src, int sx, int sy, int w, int h, int dx, int dy, bool keyed,
                  Rgb key) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Get gives black outside src, so without this test a copy reaching past its edge
            // would paint black pixels.
            if (sx + x < 0 || sy + y < 0 || sx + x >= src.Width() || sy + y >= src.Height()) {
                continue;
            }
            Rgb c = src.Get(sx + x, sy + y);
            if (keyed && c == key) {
                continue;
            }
            Set(dx + x, dy + y, c);
        }
    }
}

Canvas Canvas::Enlarged(int factor) const {
    Canvas out(m_width * factor, m_height * factor, Rgb{});
    for (int y = 0; y < out.Height(); ++y) {
        for (int x = 0; x < out.Width(); ++x) {
            // Integer division repeats each source pixel: with factor 3, columns 3 to 5 all read
            // column 1.
            out.Set(x, y, Get(x / factor, y / factor));
        }
    }
    return out;
}

}  // namespace wavecycle::art
