/*
 * Turns text into pixels in three ways: outline fonts rendered by FreeType, two tiny fonts held as
 * tables of rows, and strips, which are images holding one cell per character code. BuildStrip
 * measures and draws the glyphs of an outline font into a strip and marks the extent of each cell
 * on row 0. StripFont later finds the cells from those marks alone, so the two must agree on the
 * mark row, the key colour and the order of codes from kFirstCode. An OutlineFont has to be opened
 * before it renders anything.
 */
#include "fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>

namespace wavecycle::art {

bool Glyph::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return false;
    }
    return ink[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

bool Glyph::Empty() const {
    return std::find(ink.begin(), ink.end(), true) == ink.end();
}

struct OutlineFont::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The face goes first: FT_Done_FreeType also frees the faces of its library, so the other
    // order would release the face twice.
    ~Impl() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

OutlineFont::OutlineFont() : m_impl(std::make_unique<Impl>()) {}
OutlineFont::~OutlineFont() = default;

// Stops at the first failure and says which step failed in why. Whatever was opened by then stays
// in m_impl, whose destructor frees it.
bool OutlineFont::Open(const std::string& path, int pixelSize, std::string& why) {
    if (FT_Init_FreeType(&m_impl->library) != 0) {
        why = "FreeType did not start";
        return false;
    }
    if (FT_New_Face(m_impl->library, path.c_str(), 0, &m_impl->face) != 0) {
        why = path + ": cannot open font";
        return false;
    }
    if (FT_Set_Pixel_Sizes(m_impl->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        why = path + ": no such size";
        return false;
    }
    return true;
}

// Copies the glyph out of the face's slot, which the next load overwrites. An unopened font or a
// failed load gives a default Glyph.
Glyph OutlineFont::Render(char32_t code) const {
    Glyph glyph;
    FT_Face face = m_impl->face;
    // The font's own hinting, one bit deep: strokes land on whole pixels and no pixel is
    // half-covered, so nothing blends into the key colour around it.
    if (face == nullptr ||
        FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
        return glyph;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    // FreeType counts advances in 64ths of a pixel; adding 32 before the shift rounds to the
    // nearest pixel, so 480 (7.5 pixels) becomes 8.
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.ink.assign(static_cast<size_t>(glyph.width) * static_cast<size_t>(glyph.height), false);
    for (int y = 0; y < glyph.height; ++y) {
        // Rows are pitch bytes apart, which can be more than the width needs because of padding.
        const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        for (int x = 0; x < glyph.width; ++x) {
            // One bit per pixel, leftmost pixel in the highest bit: x = 10 is bit 5 of byte 1.
            glyph.ink[static_cast<size_t>(y) * static_cast<size_t>(glyph.width) +
                      static_cast<size_t>(x)] = ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
        }
    }
    return glyph;
}

// Takes each byte as one character code, so UTF-8 sequences are not decoded. Returns the pen
// position after the last advance, where further text would go on.
int OutlineFont::Draw(Canvas& canvas, int x, int baseline, std::string_view text,
                      Rgb colour) const {
    for (char ch : text) {
        Glyph g = Render(static_cast<unsigned char>(ch));
        for (int gy = 0; gy < g.height; ++gy) {
            for (int gx = 0; gx < g.width; ++gx) {
                if (g.At(gx, gy)) {
                    // g.top counts rows from the baseline up to the bitmap's top: with baseline 48
                    // and top 8 the first row lands on 40.
                    canvas.Set(x + g.left + gx, baseline - g.top + gy, colour);
                }
            }
        }
        x += g.advance;
    }
    return x;
}

int OutlineFont::TextWidth(std::string_view text) const {
    int width = 0;
    for (char ch : text) {
        width += Render(static_cast<unsigned char>(ch)).advance;
    }
    return width;
}

namespace {

using TinyDigit = std::array<const char*, 5>;
constexpr std::array<TinyDigit, 10> kTinyDigits = {{
    {"###", "#.#", "#.#", "#.#", "###"},
    {".#.", "##.", ".#.", ".#.", "###"},
    {"##.", "..#", ".#.", "#..", "###"},
    {"##.", "..#", ".#.", "..#", "##."},
    {"#.#", "#.#", "###", "..#", "..#"},
    {"###", "#..", "##.", "..#", "##."},
    {".##", "#..", "###", "#.#", "###"},
    {"###", "..#", ".#.", ".#.", ".#."},
    {"###", "#.#", "###", "#.#", "###"},
    {"###", "#.#", "###", "..#", "##."},
}};

struct SmallCap {
    char code;
    std::array<const char*, 7> rows;
};
constexpr std::array<SmallCap, 9> kSmallCaps = {{
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "##..#", "#.#.#", "#..##", "#..##", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
}};

// Each row must end in a null character, which is what stops the inner loop; dots leave the canvas
// as it was.
template <size_t N>
void DrawRows(Canvas& canvas, int x, int top, const std::array<const char*, N>& rows, Rgb colour) {
    for (size_t y = 0; y < N; ++y) {
        for (int dx = 0; rows[y][dx] != '\0'; ++dx) {
            if (rows[y][dx] == '#') {
                canvas.Set(x + dx, top + static_cast<int>(y), colour);
            }
        }
    }
}

}  // namespace

// Digits are three pixels wide on a pitch of four. Other characters are skipped and take no room,
// just as TinyDigitsWidth leaves them out.
int DrawTinyDigits(Canvas& canvas, int x, int top, std::string_view text, Rgb colour) {
    for (char ch : text) {
        if (ch >= '0' && ch <= '9') {
            DrawRows(canvas, x, top, kTinyDigits[static_cast<size_t>(ch - '0')], colour);
            x += 4;
        }
    }
    return x;
}

int TinyDigitsWidth(std::string_view text) {
    int count = static_cast<int>(
        std::count_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }));
    // The gap after the last digit is not counted, so "31" is 4 * 2 - 1 = 7 pixels wide and
    // centres on its ink.
    return count == 0 ? 0 : 4 * count - 1;
}

// Only letters in kSmallCaps are drawn; others, spaces and lower case included, take no room. The
// returned x includes the gap after the last letter.
int DrawSmallCaps(Canvas& canvas, int x, int top, std::string_view text, Rgb colour) {
    for (char ch : text) {
        for (const SmallCap& cap : kSmallCaps) {
            if (cap.code == ch) {
                DrawRows(canvas, x, top, cap.rows, colour);
                x += 6;
            }
        }
    }
    return x;
}

int SmallCapsWidth(std::string_view text) {
    int count = 0;
    for (char ch : text) {
        count += static_cast<int>(std::count_if(kSmallCaps.begin(), kSmallCaps.end(),
                                                [ch](const SmallCap& c) { return c.code == ch; }));
    }
    return count == 0 ? 0 : 6 * count - 1;
}

namespace {

struct PlacedGlyph {
    Glyph glyph;
    int inkLeft = 0;   // first inked column of the bitmap
    int inkRight = 0;  // one past the last inked column
    int cellWidth = 0;
};

// Measures a glyph by its ink, not its advance: blank columns at either side are dropped and
// style.spacing is added on the right. Space and code 127 have no ink to measure and get
// spaceWidth as it is.
PlacedGlyph Place(const OutlineFont& font, int code, const StripStyle& style) {
    PlacedGlyph placed;
    if (code == ' ' || code == 127) {
        placed.cellWidth = style.spaceWidth;
        return placed;
    }
    placed.glyph = font.Render(static_cast<char32_t>(code));
    const Glyph& g = placed.glyph;
    // Starts past the last column so that min finds the first inked one. Without ink it stays
    // above inkRight, and the max below then makes the ink width 0.
    placed.inkLeft = g.width;
    for (int x = 0; x < g.width; ++x) {
        for (int y = 0; y < g.height; ++y) {
            if (g.At(x, y)) {
                placed.inkLeft = std::min(placed.inkLeft, x);
                placed.inkRight = std::max(placed.inkRight, x + 1);
            }
        }
    }
    placed.cellWidth = std::max(placed.inkRight - placed.inkLeft, 0) + style.spacing;
    return placed;
}

}  // namespace

// Measures all cells first, since the common digit width and the spare columns must be known
// before anything is drawn. If a glyph leaves the strip, the call fails with strip already partly
// drawn.
bool BuildStrip(const OutlineFont& font, const StripStyle& style, Canvas& strip, std::string& why) {
    std::vector<PlacedGlyph> glyphs;
    int digitWidth = 0;
    for (int i = 0; i < kCellCount; ++i) {
        glyphs.push_back(Place(font, kFirstCode + i, style));
        if (kFirstCode + i >= '0' && kFirstCode + i <= '9') {
            digitWidth = std::max(digitWidth, glyphs.back().cellWidth);
        }
    }
    int total = 0;
    for (int i = 0; i < kCellCount; ++i) {
        if (style.tabularDigits && kFirstCode + i >= '0' && kFirstCode + i <= '9') {
            glyphs[static_cast<size_t>(i)].cellWidth = digitWidth;
        }
        total += glyphs[static_cast<size_t>(i)].cellWidth;
    }
    const int spare = style.width - total;
    // Each gap between neighbours needs at least one key-coloured column, or their marks would
    // touch and StripFont would read two cells as one.
    if (spare < kCellCount - 1) {
        why = "glyphs do not fit the strip width";
        return false;
    }
    strip = Canvas(style.width, style.height, style.key);
    int x = 0;
    for (int i = 0; i < kCellCount; ++i) {
        if (i > 0) {
            // Differences of running totals spread the spare columns evenly and lose none to
            // rounding: 10 over 4 gaps gives 2, 3, 2, 3, so the last cell ends at the strip's
            // right edge.
            x += (i * spare) / (kCellCount - 1) - ((i - 1) * spare) / (kCellCount - 1);
        }
        const PlacedGlyph& p = glyphs[static_cast<size_t>(i)];
        strip.HLine(x, x + p.cellWidth - 1, 0, kMarkColour);
        // Narrow digits sit in the middle of the common digit width.
        const int inkWidth = p.inkRight - p.inkLeft;
        // A digit with 4 columns of ink in a cell of 9 with spacing 1 starts (9 - 1 - 4) / 2 = 2
        // columns in.
        const int offset = std::max((p.cellWidth - style.spacing - inkWidth) / 2, 0);
        for (int gy = 0; gy < p.glyph.height; ++gy) {
            const int y = style.baseline - p.glyph.top + gy;
            for (int gx = p.inkLeft; gx < p.inkRight; ++gx) {
                if (!p.glyph.At(gx, gy)) {
                    continue;
                }
                // Row 0 belongs to the marks; ink there could join two cells or change their
                // widths.
                if (y < 1 || y >= style.height) {
                    why = "glyph " + std::to_string(kFirstCode + i) + " leaves the strip";
                    return false;
                }
                strip.Set(x + offset + gx - p.inkLeft, y, style.ink);
            }
        }
        x += p.cellWidth;
    }
    return true;
}

// Each run of columns on row 0 that differ from the key is one cell, and the nth run stands for
// code kFirstCode + n, counting from 0.
StripFont::StripFont(const Canvas& strip, Rgb key) : m_strip(strip), m_key(key) {
    int x = 0;
    while (x < strip.Width()) {
        if (strip.Get(x, 0) == m_key) {
            ++x;
            continue;
        }
        const int left = x;
        while (x < strip.Width() && !(strip.Get(x, 0) == m_key)) {
            ++x;
        }
        m_cells.push_back({left, x - left});
    }
}

int StripFont::TextWidth(std::string_view text) const {
    int width = 0;
    for (char ch : text) {
        const int index = static_cast<unsigned char>(ch) - kFirstCode;
        // Codes without a cell fall back to the first one. Draw makes the same choice, so measured
        // and drawn widths agree.
        const int cell = index >= 0 && index < CellCount() ? index : 0;
        if (cell < CellCount()) {
            width += m_cells[static_cast<size_t>(cell)].width;
        }
    }
    return width;
}

// The y given is where the mark row would fall, so glyph pixels start at y + 1 at the earliest.
// Pixels keep the strip's own colour.
void StripFont::Draw(Canvas& target, int x, int y, std::string_view text, Align align) const {
    const int width = TextWidth(text);
    if (align == Align::Right) {
        x -= width;
    } else if (align == Align::Centre) {
        // Text 15 pixels wide centred on x = 14 starts at 14 - 7 = 7; the width includes the
        // spacing after the last glyph.
        x -= width / 2;
    }
    for (char ch : text) {
        const int index = static_cast<unsigned char>(ch) - kFirstCode;
        const int cell = index >= 0 && index < CellCount() ? index : 0;
        // True only for a strip without cells, where even the fallback cell is missing.
        if (cell >= CellCount()) {
            return;
        }
        const Cell& c = m_cells[static_cast<size_t>(cell)];
        // Row 0 is the mark row; it is not part of the glyph.
        for (int gy = 1; gy < m_strip.Height(); ++gy) {
            for (int gx = 0; gx < c.width; ++gx) {
                const Rgb p = m_strip.Get(c.left + gx, gy);
                if (!(p == m_key)) {
                    target.Set(x + gx, y + gy, p);
                }
            }
        }
        x += c.width;
    }
}

}  // namespace wavecycle::art
