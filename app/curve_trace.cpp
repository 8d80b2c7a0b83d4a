/*
 * Draws a curve by one of two paths. When the key matches the last recorded one, the stored
 * offsets are written straight back in the given colour. Otherwise the row cache supplies a row
 * per column, the runs between neighbouring rows are drawn, and their offsets are recorded for the
 * next call.
 */
#include "app/curve_trace.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>
#include <span>

#include "app/layout.h"

namespace {

// Seven columns for each of up to 31 days, and the closing one.
constexpr std::int64_t kMaxColumns = ColumnsPerDay * 31 + 1;

}  // namespace

void CurveTrace::Draw(PixelBuffer& pixels, CurveRowCache& curveRows, std::int64_t startDay,
                      Cycle cycle, LONG mid, LONG half, std::int64_t columns, WORD color) {
    // The colour is left out because it does not affect the offsets; a new colour can reuse them.
    const Key key{startDay, cycle, mid, half, columns, pixels.GetShape()};
    if (m_valid && key == m_key) {
        for (const std::int32_t offset : m_offsets) {
            pixels.StoreAt(offset, color);
        }
        return;
    }
    // Keeps the span within the fixed array below.
    columns = std::min(columns, kMaxColumns);
    std::int64_t rows[kMaxColumns];
    curveRows.Rows(startDay, cycle, mid, half,
                   std::span<std::int64_t>(rows, static_cast<std::size_t>(columns)));
    m_key = key;
    m_offsets.clear();
    bool kept = true;
    for (std::int64_t column = 0; column < columns; ++column) {
        // Column 0 has no predecessor and joins to itself, a single pixel.
        const std::int64_t previous = rows[column == 0 ? 0 : column - 1];
        pixels.ForVerticalRun(layout::kChartLeftX + column, previous, rows[column],
                              [&](std::int64_t offset) {
                                  // Stored before any test on keeping, so a recording failure
                                  // still leaves the whole curve drawn.
                                  pixels.StoreAt(offset, color);
                                  if (!kept) {
                                      return;
                                  }
                                  if (offset < std::numeric_limits<std::int32_t>::min() ||
                                      offset > std::numeric_limits<std::int32_t>::max()) {
                                      kept = false;
                                      return;
                                  }
                                  try {
                                      m_offsets.push_back(static_cast<std::int32_t>(offset));
                                  } catch (const std::bad_alloc&) {
                                      kept = false;
                                  }
                              });
    }
    // A partly filled list is never replayed; the next call works the curve out again.
    m_valid = kept;
}
