// The ink bits of a font's glyphs, and drawing a glyph from them.
#include "gfx/glyph_ink.h"

#include <algorithm>
#include <bit>
#include <new>

namespace gfx {

namespace {

// Bits [0, count), count 0 to 64.
std::uint64_t LowBits(int count) {
    return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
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
    const int rowsPerGlyph = strip.Height() - 1;
    const std::size_t rows = static_cast<std::size_t>(std::max(rowsPerGlyph, 0));
    try {
        m_bits.assign(cells.size() * rows, 0);
    } catch (const std::bad_alloc&) {
        return false;  // the keyed blits still draw
    }
    const std::size_t pitch = static_cast<std::size_t>(strip.Width());
    for (std::size_t g = 0; g < cells.size(); ++g) {
        const GlyphCell& cell = cells[g];
        if (cell.width > kMaxWidth) {
            continue;
        }
        for (std::size_t r = 0; r < rows; ++r) {
            const std::uint16_t* in =
                strip.Pixels() + (r + 1) * pitch + static_cast<std::size_t>(cell.left);
            std::uint64_t bits = 0;
            for (int c = 0; c < cell.width; ++c) {
                if (in[c] != key) {
                    bits |= std::uint64_t{1} << c;
                }
            }
            m_bits[g * rows + r] = bits;
        }
    }
    m_rowsPerGlyph = rowsPerGlyph;
    m_stamp = strip.Stamp();
    m_key = key;
    m_valid = true;
    return true;
}

void GlyphInk::Draw(std::uint16_t* target, int targetWidth, const GlyphRows& rows, std::int64_t x,
                    const PixelStore& strip, const GlyphCell& cell, std::size_t glyph) const {
    // The cell's columns [skip, end) lie inside the target.
    const std::int64_t first = std::max<std::int64_t>(0, -x);
    const std::int64_t end = std::min<std::int64_t>(cell.width, std::int64_t{targetWidth} - x);
    if (first >= end) {
        return;
    }
    const int skip = static_cast<int>(first);
    const std::uint64_t visible = LowBits(static_cast<int>(end)) & ~LowBits(skip);
    const std::size_t stripPitch = static_cast<std::size_t>(strip.Width());
    const std::size_t targetPitch = static_cast<std::size_t>(targetWidth);
    const std::uint64_t* bits = m_bits.data() + glyph * static_cast<std::size_t>(m_rowsPerGlyph);
    const std::uint16_t* in =
        strip.Pixels() + static_cast<std::size_t>(cell.left) + static_cast<std::size_t>(skip);
    std::uint16_t* out = target + static_cast<std::size_t>(x + skip);
    for (int r = rows.first; r < rows.end; ++r) {
        std::uint64_t ink = (bits[r - 1] & visible) >> skip;
        const std::uint16_t* from = in + static_cast<std::size_t>(r) * stripPitch;
        std::uint16_t* to = out + static_cast<std::size_t>(rows.top + r) * targetPitch;
        while (ink != 0) {
            const int c = std::countr_zero(ink);
            to[c] = from[c];
            ink &= ink - 1;
        }
    }
}

}  // namespace gfx
