// Glyphs for the artwork: outline glyphs rendered one bit deep through FreeType, the tiny
// pixel fonts of the bottom band, and the bitmap-font strips the program's text is drawn from.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "canvas.h"

namespace wavecycle::art {

// One glyph, one bit per pixel: ink at (x, y) for 0 <= x < width, 0 <= y < height.
struct Glyph {
    int width = 0;
    int height = 0;
    int left = 0;     // ink's offset from the pen position
    int top = 0;      // rows of ink above the baseline
    int advance = 0;  // pen step of the outline font, in whole pixels
    std::vector<bool> ink;
    bool At(int x, int y) const;
    bool Empty() const;
};

// A TrueType face at one pixel size, rendered monochrome so no edge pixel is blended.
class OutlineFont {
  public:
    OutlineFont();
    ~OutlineFont();
    OutlineFont(const OutlineFont&) = delete;
    OutlineFont& operator=(const OutlineFont&) = delete;

    bool Open(const std::string& path, int pixelSize, std::string& why);
    Glyph Render(char32_t code) const;
    // Draws text with its baseline on row baseline, starting at x; returns the pen's end.
    int Draw(Canvas& canvas, int x, int baseline, std::string_view text, Rgb colour) const;
    int TextWidth(std::string_view text) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The hand-made fonts of the bottom band: 3 x 5 digits and 5 x 7 capitals.
// Draw returns the pen's end; glyphs are one pixel apart. Unknown characters draw nothing.
int DrawTinyDigits(Canvas& canvas, int x, int top, std::string_view text, Rgb colour);
int TinyDigitsWidth(std::string_view text);
int DrawSmallCaps(Canvas& canvas, int x, int top, std::string_view text, Rgb colour);
int SmallCapsWidth(std::string_view text);

// How a strip is cut: 96 cells for codes 32 to 127, left to right. The first cell starts at
// x 0 and the last one ends at the strip's right edge; the spare width is spread as evenly as
// possible over the 95 gaps of key colour between cells. Row 0 holds a white mark over every
// cell, the glyph pixels lie in rows 1 and below, their baseline at row baseline.
struct StripStyle {
    int width = 0;
    int height = 0;
    int baseline = 0;            // first row below the ink of letters without descenders
    int spacing = 1;             // empty columns right of each glyph's ink, inside its cell
    int spaceWidth = 3;          // cell width of the space (and of code 127, which stays blank)
    bool tabularDigits = false;  // all digits as wide as the widest, so numbers centre evenly
    Rgb ink;
    Rgb key;
};

constexpr int kFirstCode = 32;
constexpr int kCellCount = 96;
constexpr Rgb kMarkColour{255, 255, 255};

bool BuildStrip(const OutlineFont& font, const StripStyle& style, Canvas& strip, std::string& why);

// Reads a strip back the way a bitmap-font reader does: cells from the mark row, glyph rows
// below it, advance equal to the cell width. The picker fits its marker ring to day numbers
// drawn so.
class StripFont {
  public:
    StripFont(const Canvas& strip, Rgb key);
    int CellCount() const { return static_cast<int>(m_cells.size()); }
    int TextWidth(std::string_view text) const;
    enum class Align { Left, Right, Centre };
    // y is the top of the text line, as for the program's text calls.
    void Draw(Canvas& target, int x, int y, std::string_view text, Align align) const;

  private:
    struct Cell {
        int left;
        int width;
    };
    const Canvas& m_strip;
    Rgb m_key;
    std::vector<Cell> m_cells;
};

}  // namespace wavecycle::art
