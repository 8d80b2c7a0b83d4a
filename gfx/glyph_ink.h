// Which pixels of a font's glyphs are ink, so that text copies those pixels and nothing else.
#pragma once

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

// One bit per column for each glyph row: set where the strip's pixel is not the key. A keyed
// blit of a small cell spends most of its time deciding what to copy; with the bits worked out
// once, drawing a glyph touches only its ink.
//
// The bits belong to the strip's pixels at one stamp and to one key, and are worked out again
// when either has moved, so they never describe pixels that are gone.
class GlyphInk {
  public:
    // Cells wider than this have no bits; they are drawn as keyed blits.
    static constexpr int kMaxWidth = 64;

    // Brings the bits up to date for `cells` of `strip` and `key`. False while the strip is
    // locked: any pixel may change under it then.
    bool Update(const PixelStore& strip, const std::vector<GlyphCell>& cells, std::uint16_t key);
    // Forgets the bits (the cells are about to change).
    void Reset() { m_valid = false; }

    // After Update: copies the ink of glyph `glyph` (cell at most kMaxWidth wide) with its cell's
    // left column at target column x. `rows` lie within the target; x may be anywhere.
    void Draw(std::uint16_t* target, int targetWidth, const GlyphRows& rows, std::int64_t x,
              const PixelStore& strip, const GlyphCell& cell, std::size_t glyph) const;

  private:
    bool m_valid = false;
    std::uint64_t m_stamp = 0;
    std::uint16_t m_key = 0;
    int m_rowsPerGlyph = 0;  // the strip's height less the mark row
    // Glyph g's row r (1 <= r < height) is at g * m_rowsPerGlyph + r - 1.
    std::vector<std::uint64_t> m_bits;
};

}  // namespace gfx
