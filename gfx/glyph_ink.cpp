// Copies of the ink of a font's glyphs, and drawing a glyph from its copy.
#include "gfx/glyph_ink.h"

#include <algorithm>
#include <new>

#include "gfx/keyed_row.h"

namespace gfx {

namespace {

// The pixels a stored row of an ink rectangle `width` wide takes: a block the draw copies whole.
int BlockFor(int width) {
    if (width <= 4) {
        return 4;
    }
    if (width <= 8) {
        return 8;
    }
    return width <= 16 ? 16 : width;
}

// `rows` rows of kBlock pixels, `pitch` apart in the target.
template <std::size_t kBlock>
void DrawBlocks(std::uint16_t* out, std::size_t pitch, const std::uint16_t* in, int rows,
                std::uint16_t key) {
    for (int r = 0; r < rows; ++r) {
        KeyedBlock<kBlock>(out + static_cast<std::size_t>(r) * pitch,
                           in + static_cast<std::size_t>(r) * kBlock, key);
    }
}

}  // namespace

bool GlyphInk::Update(const PixelStore& strip, const std::vector<GlyphCell>& cells,
                      std::uint16_t key) {
    if (strip.Locked()) {
        return false;
    }
    if (m_valid && m_stamp == strip.Stamp() && m_key == key) {
        return true;
    }
    m_valid = false;
    const std::size_t pitch = static_cast<std::size_t>(strip.Width());
    const auto pixelAt = [&](int row, int column) {
        return strip
            .Pixels()[static_cast<std::size_t>(row) * pitch + static_cast<std::size_t>(column)];
    };
    try {
        m_boxes.assign(cells.size(), Box{});
        std::size_t size = 0;
        for (std::size_t g = 0; g < cells.size(); ++g) {
            const GlyphCell& cell = cells[g];
            Box box{strip.Height(), 0, cell.width, 0, 0, 0};
            for (int row = 1; row < strip.Height(); ++row) {
                for (int c = 0; c < cell.width; ++c) {
                    if (pixelAt(row, cell.left + c) != key) {
                        box.firstRow = std::min(box.firstRow, row);
                        box.endRow = row + 1;
                        box.firstColumn = std::min(box.firstColumn, c);
                        box.endColumn = std::max(box.endColumn, c + 1);
                    }
                }
            }
            if (box.endRow == 0) {
                continue;  // no ink
            }
            box.block = BlockFor(box.endColumn - box.firstColumn);
            box.offset = size;
            size += static_cast<std::size_t>(box.endRow - box.firstRow) *
                    static_cast<std::size_t>(box.block);
            m_boxes[g] = box;
        }
        m_pixels.assign(size, key);
    } catch (const std::bad_alloc&) {
        return false;  // the keyed blits still draw
    }
    for (std::size_t g = 0; g < cells.size(); ++g) {
        const Box& box = m_boxes[g];
        std::uint16_t* out = m_pixels.data() + box.offset;
        for (int row = box.firstRow; row < box.endRow; ++row) {
            for (int c = box.firstColumn; c < box.endColumn; ++c) {
                out[c - box.firstColumn] = pixelAt(row, cells[g].left + c);
            }
            out += box.block;
        }
    }
    m_stamp = strip.Stamp();
    m_key = key;
    m_valid = true;
    return true;
}

void GlyphInk::Draw(std::uint16_t* target, int targetWidth, const GlyphRows& rows, std::int64_t x,
                    std::size_t glyph) const {
    const Box& box = m_boxes[glyph];
    const int firstRow = std::max(rows.first, box.firstRow);
    const int endRow = std::min(rows.end, box.endRow);
    if (firstRow >= endRow) {
        return;
    }
    const std::size_t pitch = static_cast<std::size_t>(targetWidth);
    const std::uint16_t* in =
        m_pixels.data() + box.offset +
        static_cast<std::size_t>(firstRow - box.firstRow) * static_cast<std::size_t>(box.block);
    std::uint16_t* out = target + static_cast<std::size_t>(rows.top + firstRow) * pitch;
    const int count = endRow - firstRow;
    // The block's pixels past the rectangle are the key, which leaves the target as it is: a
    // whole block may be written wherever it lies inside the target.
    const std::int64_t left = x + box.firstColumn;
    if (left >= 0 && left + box.block <= targetWidth && box.block <= 16) {
        out += static_cast<std::size_t>(left);
        if (box.block == 4) {
            DrawBlocks<4>(out, pitch, in, count, m_key);
        } else if (box.block == 8) {
            DrawBlocks<8>(out, pitch, in, count, m_key);
        } else {
            DrawBlocks<16>(out, pitch, in, count, m_key);
        }
        return;
    }
    // Across an edge of the target, or wide: the rectangle's columns inside the target only.
    const std::int64_t first = std::max<std::int64_t>(box.firstColumn, -x);
    const std::int64_t end = std::min<std::int64_t>(box.endColumn, std::int64_t{targetWidth} - x);
    if (first >= end) {
        return;
    }
    const std::size_t skip = static_cast<std::size_t>(first - box.firstColumn);
    const std::size_t columns = static_cast<std::size_t>(end - first);
    out += static_cast<std::size_t>(x + first);
    for (int r = 0; r < count; ++r) {
        KeyedShortRow(out + static_cast<std::size_t>(r) * pitch,
                      in + static_cast<std::size_t>(r) * static_cast<std::size_t>(box.block) + skip,
                      columns, m_key);
    }
}

}  // namespace gfx
