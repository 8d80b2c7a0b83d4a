// The ink of a font's glyphs, kept apart from the strip so that text copies the ink and skips
// the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "gfx/pixel_store.h"

namespace gfx {

// A glyph cell of a font strip: columns [left, left + width).
struct GlyphCell {
    int left = 0;
    int width = 0;
};

// Glyph rows [first, end) of a strip (1 <= first), glyph row r landing on target row top + r.
struct GlyphRows {
    int first = 1;
    int end = 1;
    std::int64_t top = 0;
};

// For each glyph, the smallest rectangle of its cell that holds every pixel other than the key,
// and a copy of that rectangle whose rows are padded with the key to a whole block. A glyph of
// the chart's fonts has ink in about half its rows and columns, and outside the rectangle a
// keyed copy skips every pixel anyway; so text copies the rectangle only, a row at a time in
// one block that the compiler makes a vector select, where a keyed blit of the cell spends most
// of its time on clipping, on deciding what to copy and on the odd pixels at a row's end.
//
// The copies belong to the strip's pixels at one stamp and to one key, and are made again when
// either has moved, so they never show pixels that are gone.
class GlyphInk {
  public:
    // Brings the copies up to date for `cells` of `strip` and `key`. False while the strip is
    // locked (any pixel may change under it then) or memory is short.
    bool Update(const PixelStore& strip, const std::vector<GlyphCell>& cells, std::uint16_t key);
    // Forgets the copies (the cells are about to change).
    void Reset() { m_valid = false; }

    // After Update: a keyed copy of glyph `glyph`, with its cell's left column at target column x
    // (anywhere). `rows` lie within the target and within the strip's glyph rows.
    void Draw(std::uint16_t* target, int targetWidth, const GlyphRows& rows, std::int64_t x,
              std::size_t glyph) const;

  private:
    // Strip rows [firstRow, endRow) and cell columns [firstColumn, endColumn), all 0 when the
    // glyph has no ink; its rows are `block` pixels apart in m_pixels from `offset` on.
    struct Box {
        int firstRow = 0;
        int endRow = 0;
        int firstColumn = 0;
        int endColumn = 0;
        int block = 0;
        std::size_t offset = 0;
    };

    bool m_valid = false;
    std::uint64_t m_stamp = 0;
    std::uint16_t m_key = 0;
    std::vector<Box> m_boxes;  // one per cell
    std::vector<std::uint16_t> m_pixels;
};

}  // namespace gfx
