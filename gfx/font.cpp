// Bitmap fonts: reading a strip's mark row, and drawing text with it.
#include <algorithm>
#include <cwchar>

#include "gfx/gd.h"
#include "gfx/internal.h"

namespace {

// Turns a strip of pixels into 96 glyph cells and draws text with them. CreateFont scans the top
// row for white runs and keeps one cell per run in the surface, so it must succeed before
// DrawTextW can use the font. DrawTextW measures the text, places the pen, clips the rows, then
// draws each glyph from the font's ink or, failing that, by a keyed blit.
constexpr std::uint16_t kMarkWhite = 0xFFFF;
constexpr std::uint16_t kDefaultFontKey = gfx::Rgb565(0xFF00FF);

// The result lies in 0 to 95, so it can index a full glyph list unchecked: 'A' (65) gives 33, code
// 200 gives 0.
std::size_t GlyphIndex(wchar_t character) {
    if (character >= gfx::kFirstGlyph && character < gfx::kFirstGlyph + gfx::kGlyphCount) {
        return static_cast<std::size_t>(character - gfx::kFirstGlyph);
    }
    return 0;  // the space glyph for everything outside the strip
}

const gfx::GlyphCell& GlyphFor(const std::vector<gfx::GlyphCell>& glyphs, wchar_t character) {
    return glyphs[GlyphIndex(character)];
}

}  // namespace

CGapiBitmapFont::CGapiBitmapFont() = default;
CGapiBitmapFont::~CGapiBitmapFont() = default;

HRESULT CGapiBitmapFont::CreateFont(DWORD flags, const GDFONTFX* fx) {
    if (const auto forced = gfx::TakeFault(gfx::testing::Operation::CreateFont))
        return *forced;
    if (flags != 0 || fx != nullptr) {
        return GDERR_INVALIDPARAMS;
    }
    // A refused flag or effect record returned above and kept the old font; from here on a failure
    // leaves no glyphs, and DrawTextW then refuses the font.
    m_impl->glyphs.clear();
    m_impl->ink.Reset();
    m_impl->Touch();
    if (m_impl->Empty()) {
        return GDERR_EMPTYSURFACE;
    }
    const gfx::PixelStore& strip = *m_impl->store;
    if (strip.Height() < 2) {
        return GDERR_BADFONTSTRIP;
    }
    std::vector<gfx::GlyphCell> cells;
    cells.reserve(gfx::kGlyphCount);
    int x = 0;
    const std::uint16_t* marks = strip.Pixels();
    while (x < strip.Width()) {
        if (marks[x] != kMarkWhite) {
            ++x;
            continue;
        }
        const int start = x;
        // White at columns 2 to 6 stops x at 7: left 2, width 5. A run touching the right edge
        // ends there.
        while (x < strip.Width() && marks[x] == kMarkWhite) {
            ++x;
        }
        if (cells.size() == static_cast<std::size_t>(gfx::kGlyphCount)) {
            return GDERR_BADFONTSTRIP;  // more runs than glyphs
        }
        cells.push_back(gfx::GlyphCell{start, x - start});
    }
    if (cells.size() != static_cast<std::size_t>(gfx::kGlyphCount)) {
        return GDERR_BADFONTSTRIP;
    }
    m_impl->glyphs = std::move(cells);
    m_impl->Touch();
    return GD_OK;
}

HRESULT CGapiSurface::DrawTextW(LONG x, LONG y, LPCWSTR text, CGapiBitmapFont* font, DWORD flags,
                                const GDTEXTFX* fx, DWORD* reserved) {
    if (reserved != nullptr) {
        *reserved = 0;
    }
    if (text == nullptr || font == nullptr || fx != nullptr ||
        (flags != GDDRAWTEXT_LEFT && flags != GDDRAWTEXT_RIGHT && flags != GDDRAWTEXT_CENTER)) {
        return GDERR_INVALIDPARAMS;
    }
    if (m_impl->Empty()) {
        return GDERR_EMPTYSURFACE;
    }
    CGapiSurface::Impl& face = *font->m_impl;
    if (face.Empty() || face.glyphs.size() != static_cast<std::size_t>(gfx::kGlyphCount)) {
        return GDERR_NOTAFONT;
    }

    std::int64_t width = 0;
    const std::size_t length = std::wcslen(text);
    for (std::size_t i = 0; i < length; ++i) {
        width += GlyphFor(face.glyphs, text[i]).width;
    }
    // Set before clipping, so a text wholly off the target still reports its full width.
    if (reserved != nullptr) {
        *reserved = static_cast<DWORD>(std::min<std::int64_t>(width, 0xFFFFFFFF));
    }

    std::int64_t pen = x;
    if (flags == GDDRAWTEXT_RIGHT) {
        pen -= width;
    } else if (flags == GDDRAWTEXT_CENTER) {
        // Width 7 at x 120 starts at 117 and covers 117 to 123.
        pen -= width / 2;
    }
    gfx::PixelStore& target = *m_impl->store;
    gfx::PixelStore& strip = *face.store;
    // Row 0 of the strip is the mark row; glyph row r lands on y + r. Only rows inside the
    // target are drawn.
    const std::int64_t top = y;
    // With y = -5 drawing starts at strip row 5, which lands on target row 0. With y = 310 on a
    // 320-row target it ends before strip row 10.
    const std::int64_t firstRow = std::max<std::int64_t>(1, -top);
    const std::int64_t endRow = std::min<std::int64_t>(strip.Height(), target.Height() - top);
    if (firstRow >= endRow) {
        return GD_OK;
    }
    const gfx::GlyphRows rows{static_cast<int>(firstRow), static_cast<int>(endRow), top};
    const std::uint16_t key = face.hasKey ? face.key : kDefaultFontKey;
    // Text drawn into its own strip changes the pixels the copies hold as it goes, and a locked
    // strip may change at any time: then each glyph is a keyed blit of its cell as it is now.
    const bool inked = &target != &strip && face.ink.Update(strip, face.glyphs, key);
    std::uint16_t* pixels =
        inked ? target.Writable(static_cast<int>(top + firstRow), static_cast<int>(top + endRow))
              : nullptr;
    // Each cell is at least one pixel wide, so the pen only moves right and nothing after the
    // right edge can show. Glyphs wholly left of the target are skipped but still advance the pen.
    for (std::size_t i = 0; i < length && pen < target.Width(); ++i) {
        const gfx::GlyphCell& cell = GlyphFor(face.glyphs, text[i]);
        if (pen + cell.width > 0) {
            if (inked) {
                face.ink.Draw(pixels, target.Width(), rows, pen, GlyphIndex(text[i]));
            } else {
                gfx::BlitClipped(target, pen, top + 1, strip, cell.left, 1,
                                 std::int64_t{cell.left} + cell.width, strip.Height(), true, key);
            }
        }
        pen += cell.width;
    }
    return GD_OK;
}
