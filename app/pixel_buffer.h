// Direct pixel writes into a locked surface through its buffer description: pixel (x, y) is
// the RGB 565 word at pBuffer + x * lXPitch + y * lYPitch, both pitches signed. Every write
// outside the buffer is dropped.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gfx/gd.h"

class PixelBuffer {
  public:
    explicit PixelBuffer(const GDBUFFERDESC& description)
        : m_base(static_cast<std::uint8_t*>(description.pBuffer)),
          m_width(description.dwWidth),
          m_height(description.dwHeight),
          m_xPitch(description.lXPitch),
          m_yPitch(description.lYPitch) {}

    void Put(std::int64_t x, std::int64_t y, WORD color) {
        if (x >= 0 && x < m_width && y >= 0 && y < m_height) {
            Store(x, y, color);
        }
    }

    // Columns from `left` up to but not including `right` of one row.
    void HorizontalRun(std::int64_t left, std::int64_t right, std::int64_t y, WORD color) {
        if (y < 0 || y >= m_height) {
            return;
        }
        std::uint8_t* p = m_base + std::max<std::int64_t>(left, 0) * m_xPitch + y * m_yPitch;
        for (std::int64_t x = std::max<std::int64_t>(left, 0); x < std::min(right, m_width);
             ++x, p += m_xPitch) {
            std::memcpy(p, &color, sizeof color);
        }
    }

    // Rows from y0 to y1, both included, in either order.
    void VerticalRun(std::int64_t x, std::int64_t y0, std::int64_t y1, WORD color) {
        ForVerticalRun(x, y0, y1, [&](std::int64_t offset) { StoreAt(offset, color); });
    }

    // Calls emit with the byte offset from pixel (0, 0) of each pixel VerticalRun would write,
    // in the same order.
    template <class Emit>
    void ForVerticalRun(std::int64_t x, std::int64_t y0, std::int64_t y1, Emit&& emit) const {
        if (x < 0 || x >= m_width) {
            return;
        }
        const std::int64_t from = std::max<std::int64_t>(std::min(y0, y1), 0);
        const std::int64_t to = std::min<std::int64_t>(std::max(y0, y1), m_height - 1);
        std::int64_t offset = x * m_xPitch + from * m_yPitch;
        for (std::int64_t y = from; y <= to; ++y, offset += m_yPitch) {
            emit(offset);
        }
    }

    // A pixel at an offset ForVerticalRun gave for a buffer of the same shape.
    void StoreAt(std::int64_t offset, WORD color) {
        std::memcpy(m_base + offset, &color, sizeof color);
    }

    // What the offsets of a run depend on besides the run: equal shapes, equal offsets.
    struct Shape {
        std::int64_t width = 0;
        std::int64_t height = 0;
        std::int64_t xPitch = 0;
        std::int64_t yPitch = 0;
        bool operator==(const Shape&) const = default;
    };
    Shape GetShape() const { return Shape{m_width, m_height, m_xPitch, m_yPitch}; }

    // Rows from `top` up to but not including `bottom`, every second one.
    void DottedRun(std::int64_t x, std::int64_t top, std::int64_t bottom, WORD color) {
        if (x < 0 || x >= m_width || top >= bottom) {
            return;
        }
        std::int64_t y = top;
        if (y < 0) {
            y += (-y + 1) / 2 * 2;  // the first row at or below 0 on the same parity
        }
        StoreColumn(x, y, std::min<std::int64_t>(bottom, m_height), 2, color);
    }

  private:
    void Store(std::int64_t x, std::int64_t y, WORD color) {
        std::memcpy(m_base + x * m_xPitch + y * m_yPitch, &color, sizeof color);
    }

    // Rows from `from` (inside the buffer) up to `end`, `step` apart, of one column.
    void StoreColumn(std::int64_t x, std::int64_t from, std::int64_t end, std::int64_t step,
                     WORD color) {
        std::uint8_t* p = m_base + x * m_xPitch + from * m_yPitch;
        const std::int64_t stride = step * m_yPitch;
        for (std::int64_t y = from; y < end; y += step, p += stride) {
            std::memcpy(p, &color, sizeof color);
        }
    }

    std::uint8_t* m_base;
    std::int64_t m_width;
    std::int64_t m_height;
    std::int64_t m_xPitch;
    std::int64_t m_yPitch;
};
