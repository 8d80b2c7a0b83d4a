// One chart curve kept as the byte offsets of its pixels in the back buffer, in the order the
// curve draws them (each column joins the previous column's row to its own).
//
// The offsets depend on the curve's start day, its rows and the buffer's shape only. A frame
// for another chart day of the same month mostly keeps every start day, and then writes the
// kept pixels again without a sine or a branch on run lengths; anything else works them out
// anew while drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "app/pixel_buffer.h"
#include "model/biorhythm.h"
#include "platform/coredll.h"

class CurveTrace {
  public:
    // The curve's columns 0 to columns - 1 at x = kChartLeftX + column, as CurveRow places
    // them for startDay, mid and half.
    void Draw(PixelBuffer& pixels, CurveRowCache& curveRows, std::int64_t startDay, Cycle cycle,
              LONG mid, LONG half, std::int64_t columns, WORD color);

  private:
    struct Key {
        std::int64_t startDay = 0;
        Cycle cycle = Cycle::Physical;
        LONG mid = 0;
        LONG half = 0;
        std::int64_t columns = 0;
        PixelBuffer::Shape shape;
        bool operator==(const Key&) const = default;
    };

    // False until worked out, and when the offsets did not fit or memory ran short.
    bool m_valid = false;
    Key m_key;
    std::vector<std::int32_t> m_offsets;
};
