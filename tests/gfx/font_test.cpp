// Bitmap fonts made from small synthetic strips: the cells the mark row gives, glyph widths,
// the three alignments, characters outside the strip, clipping and bad strips.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gfx/gd.h"
#include "gfx/testing.h"
#include "surface_util.h"

namespace {

using gfx_test::MakeSurface;
using gfx_test::ReadPixels;

// RGB565 form of the 0xFF00FF that MakeFont passes to SetColorKey: red 0xFF >> 3 = 31 and blue 31
// with no green give 0xF81F. The two must stay in step, or the strip's separators stop matching
// the key.
constexpr std::uint16_t kKey = 0xF81F;
constexpr std::uint16_t kWhite = 0xFFFF;
// RGB565 form of 0x080808, the colour one test below passes to FillRect to restore this
// background: (1 << 11) | (2 << 5) | 1 = 0x0841.
constexpr std::uint16_t kBackground = 0x0841;
// Row 0 is the mark row and rows 1 to 3 hold glyph pixels, so loops over glyph pixels start at row
// 1.
constexpr int kStripHeight = 4;

// Glyph g (code 32 + g) is 1 + g % 3 pixels wide; its pixels are 0x2000 + g, except the
// key-coloured top-left pixel of glyphs wider than one column, so the key shows through.
struct Strip {
    int width = 0;
    // Indexed by glyph, not by character code. The first cells start at 1, 3 and 6, because their
    // widths 1, 2 and 3 are each followed by a separator column.
    std::vector<int> left;  // cell start per glyph
    std::vector<std::uint16_t> pixels;

    static int GlyphWidth(int g) { return 1 + g % 3; }
    // The row counts the mark row as 0. Glyph 1 is two wide, so (column 0, row 1) is the key and
    // its other pixels are 0x2001. The values 0x2000 to 0x205F never equal the key, the mark or
    // the background colour.
    static std::uint16_t GlyphPixel(int g, int column, int row) {
        return column == 0 && row == 1 && GlyphWidth(g) > 1
                   ? kKey
                   : static_cast<std::uint16_t>(0x2000 + g);
    }

    // `cells` glyph cells separated by one key-coloured column (and one at each end).
    explicit Strip(int cells = 96) {
        width = 1;
        for (int g = 0; g < cells; ++g) {
            left.push_back(width);
            // The modulo lets a strip hold more than 96 cells: a 97th cell repeats the shape of
            // glyph 0. The full 96-cell strip is 1 + 32 * 9 = 289 pixels wide.
            width += GlyphWidth(g % 96) + 1;
        }
        // Everything starts as key, so the loop below only fills cells; the separator columns and
        // the gaps in the mark row are what it leaves untouched.
        pixels.assign(static_cast<std::size_t>(width * kStripHeight), kKey);
        for (int g = 0; g < cells; ++g) {
            for (int c = 0; c < GlyphWidth(g % 96); ++c) {
                const int x = left[static_cast<std::size_t>(g)] + c;
                // White above every column of the cell: a glyph's width is the length of its white
                // run, and the key column after it ends the run.
                pixels[static_cast<std::size_t>(x)] = kWhite;
                for (int row = 1; row < kStripHeight; ++row) {
                    pixels[static_cast<std::size_t>(row * width + x)] = GlyphPixel(g % 96, c, row);
                }
            }
        }
    }
};

// Returns void because the ASSERT macros need it. A failed assertion leaves this helper, not the
// test that called it.
void MakeFont(CGapiBitmapFont& font, const Strip& strip = Strip()) {
    MakeSurface(font, strip.width, kStripHeight, strip.pixels);
    ASSERT_EQ(font.SetColorKey(0xFF00FF), GD_OK);
    ASSERT_EQ(font.CreateFont(0, nullptr), GD_OK);
}

// What a text drawn at pen position `start` (the left edge, after alignment) and top y puts
// into a w x h target filled with kBackground.
std::vector<std::uint16_t> Expected(const std::wstring& text, std::int64_t start, std::int64_t y,
                                    int w, int h) {
    // Starting from plain background means that clipped pixels and key pixels both need no more
    // than being skipped.
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(w * h), kBackground);
    // The pen is 64-bit because tests pass positions near the 32-bit limits and then subtract or
    // add text widths.
    std::int64_t pen = start;
    for (wchar_t ch : text) {
        // Codes outside 32..127 fall back to glyph 0, the space, which is one column wide and has
        // visible pixels of 0x2000.
        const int g = ch >= 32 && ch < 128 ? static_cast<int>(ch) - 32 : 0;
        for (int c = 0; c < Strip::GlyphWidth(g); ++c) {
            // The mark row is not drawn but still takes up space: text placed at y = 1 has its
            // first glyph pixels at y = 2.
            for (int row = 1; row < kStripHeight; ++row) {
                const std::int64_t px = pen + c;
                const std::int64_t py = y + row;
                const std::uint16_t value = Strip::GlyphPixel(g, c, row);
                if (px >= 0 && px < w && py >= 0 && py < h && value != kKey) {
                    pixels[static_cast<std::size_t>(py * w + px)] = value;
                }
            }
        }
        // Glyphs touch each other; the separator column of the strip adds nothing to the advance.
        pen += Strip::GlyphWidth(g);
    }
    return pixels;
}

// Uses the same fallback to the space as Expected, so both agree on odd characters. "AB" is glyphs
// 33 and 34, which are 1 and 2 pixels wide, 3 in total.
int TextWidth(const std::wstring& text) {
    int width = 0;
    for (wchar_t ch : text) {
        width += Strip::GlyphWidth(ch >= 32 && ch < 128 ? static_cast<int>(ch) - 32 : 0);
    }
    return width;
}

TEST(FontTest, MarkRowGivesEachGlyphItsCellAndWidth) {
    CGapiBitmapFont font;
    MakeFont(font);
    EXPECT_EQ(font.GetHeight(), static_cast<DWORD>(kStripHeight));  // the strip's, mark row too
    constexpr int kW = 8;
    constexpr int kH = 6;
    // Draws each of the 96 characters on its own. At (2, 1) even a three-pixel glyph covers only
    // columns 2 to 4 and rows 2 to 4, so it fits the 8 x 6 target and clipping cannot hide a wrong
    // cell.
    for (int code = 32; code < 128; ++code) {
        const std::wstring text(1, static_cast<wchar_t>(code));
        CGapiSurface target;
        MakeSurface(target, kW, kH, std::vector<std::uint16_t>(kW * kH, kBackground));
        DWORD width = 0;
        ASSERT_EQ(target.DrawTextW(2, 1, text.c_str(), &font, GDDRAWTEXT_LEFT, nullptr, &width),
                  GD_OK);
        EXPECT_EQ(width, static_cast<DWORD>(Strip::GlyphWidth(code - 32))) << code;
        EXPECT_EQ(ReadPixels(target), Expected(text, 2, 1, kW, kH)) << code;
    }
}

TEST(FontTest, AlignmentsPlaceTheTextAroundX) {
    CGapiBitmapFont font;
    MakeFont(font);
    constexpr int kW = 40;
    constexpr int kH = 5;
    // Widths 3, 9, 4 and 0: odd widths show which way centring rounds, and the empty text must
    // succeed and leave the target untouched. "Hello" centred on 20 starts at 20 - 9 / 2 = 16 and
    // covers columns 16 to 24.
    const std::wstring texts[] = {L"AB", L"Hello", L"~!", L""};
    for (const std::wstring& text : texts) {
        const int width = TextWidth(text);
        struct Case {
            DWORD flags;
            std::int64_t start;
        };
        const Case cases[] = {
            {GDDRAWTEXT_LEFT, 20},
            {GDDRAWTEXT_RIGHT, 20 - width},       // ends just left of x
            {GDDRAWTEXT_CENTER, 20 - width / 2},  // odd pixel to the right
        };
        for (const Case& c : cases) {
            CGapiSurface target;
            MakeSurface(target, kW, kH, std::vector<std::uint16_t>(kW * kH, kBackground));
            ASSERT_EQ(target.DrawTextW(20, 0, text.c_str(), &font, c.flags, nullptr, nullptr),
                      GD_OK);
            EXPECT_EQ(ReadPixels(target), Expected(text, c.start, 0, kW, kH))
                << "flags " << c.flags << " width " << width;
        }
    }
}

TEST(FontTest, CharactersOutsideTheStripDrawAsSpaces) {
    CGapiBitmapFont font;
    MakeFont(font);
    constexpr int kW = 20;
    constexpr int kH = 4;
    // The codes just below and just above the strip's range, and one far above it. They are
    // separate literals because a hex escape inside a string would take a following B as another
    // digit.
    const std::wstring odd = std::wstring(L"A") + L'\x1F' + L'\x80' + L'\x20AC' + L"B";
    CGapiSurface target;
    MakeSurface(target, kW, kH, std::vector<std::uint16_t>(kW * kH, kBackground));
    DWORD width = 0;
    ASSERT_EQ(target.DrawTextW(0, 0, odd.c_str(), &font, 0, nullptr, &width), GD_OK);
    EXPECT_EQ(ReadPixels(target), Expected(L"A   B", 0, 0, kW, kH));
    // The reported width counts the replacements as spaces: 1 + 3 * 1 + 2 = 6.
    EXPECT_EQ(width, static_cast<DWORD>(TextWidth(L"A   B")));
}

TEST(FontTest, TextIsClippedAnywhere) {
    CGapiBitmapFont font;
    MakeFont(font);
    constexpr int kW = 6;
    constexpr int kH = 5;
    // 19 pixels wide against a 6-pixel target, so some positions cut the text at both sides at
    // once.
    const std::wstring text = L"Wavecycle";
    // Covers text wholly outside, cut at either edge, and at the ends of the LONG range. At x = 5
    // a left-aligned text shows only its first column.
    const LONG xs[] = {INT32_MIN, -20, -5, -1, 0, 3, 5, 6, INT32_MAX};
    // At y = -3 only the last glyph row is visible, at y = 2 the last one is cut, and at y = 4
    // only the undrawn mark row lies inside the target.
    const LONG ys[] = {INT32_MIN, -3, -1, 0, 2, 4, 5, INT32_MAX};
    const int width = TextWidth(text);
    for (DWORD flags : {GDDRAWTEXT_LEFT, GDDRAWTEXT_RIGHT, GDDRAWTEXT_CENTER}) {
        for (LONG x : xs) {
            for (LONG y : ys) {
                CGapiSurface target;
                MakeSurface(target, kW, kH, std::vector<std::uint16_t>(kW * kH, kBackground));
                ASSERT_EQ(target.DrawTextW(x, y, text.c_str(), &font, flags, nullptr, nullptr),
                          GD_OK);
                // Widened before the subtraction: INT32_MIN less the text width does not fit in 32
                // bits.
                std::int64_t start = x;
                if (flags == GDDRAWTEXT_RIGHT) {
                    start -= width;
                } else if (flags == GDDRAWTEXT_CENTER) {
                    start -= width / 2;
                }
                // ASSERT rather than EXPECT, so the first mismatch among the 216 combinations ends
                // the test instead of flooding the log.
                ASSERT_EQ(ReadPixels(target), Expected(text, start, y, kW, kH))
                    << flags << " at " << x << "," << y;
            }
        }
    }
}

TEST(FontTest, FontWithoutKeyUsesMagentaAndAnotherKeyIsHonoured) {
    CGapiBitmapFont font;
    const Strip strip;
    MakeSurface(font, strip.width, kStripHeight, strip.pixels);
    ASSERT_EQ(font.CreateFont(0, nullptr), GD_OK);  // no key set
    constexpr int kW = 4;
    constexpr int kH = 4;
    CGapiSurface target;
    MakeSurface(target, kW, kH, std::vector<std::uint16_t>(kW * kH, kBackground));
    ASSERT_EQ(target.DrawTextW(0, 0, L"!", &font, 0, nullptr, nullptr), GD_OK);  // 2 wide
    EXPECT_EQ(ReadPixels(target), Expected(L"!", 0, 0, kW, kH));

    // Keyed on the glyph's own colour instead: only its magenta pixel is drawn.
    ASSERT_EQ(font.SetColorKey(0x000000), GD_OK);
    ASSERT_EQ(target.FillRect(nullptr, 0x080808, 0, nullptr), GD_OK);
    GDBUFFERDESC desc{};
    ASSERT_EQ(font.GetBuffer(&desc), GD_OK);
    auto* base = static_cast<std::uint8_t*>(desc.pBuffer);
    // Cell of '!', glyph 1, which starts at strip column 3; its second column is therefore column
    // 4.
    const int left = strip.left[1];
    // Blackens the second column below the mark row so that it matches the new key. The first
    // column keeps its magenta pixel in row 1 and 0x2001 below. Addresses use the descriptor's
    // byte strides for both directions.
    for (int row = 1; row < kStripHeight; ++row) {
        *reinterpret_cast<std::uint16_t*>(base + (left + 1) * desc.lXPitch + row * desc.lYPitch) =
            0x0000;
    }
    ASSERT_EQ(font.ReleaseBuffer(), GD_OK);
    ASSERT_EQ(target.DrawTextW(0, 0, L"!", &font, 0, nullptr, nullptr), GD_OK);
    const std::vector<std::uint16_t> pixels = ReadPixels(target);
    EXPECT_EQ(pixels[1 * kW + 0], kKey);         // drawn: not the key any more
    EXPECT_EQ(pixels[1 * kW + 1], kBackground);  // keyed out
    EXPECT_EQ(pixels[2 * kW + 0], 0x2001);
}

TEST(FontTest, BadStripsAreRefusedAndDrawNothing) {
    // Only supplies a non-null address for the two effect pointers, which the calls are expected
    // to refuse.
    int dummy = 0;
    const auto* fontFx = reinterpret_cast<const GDFONTFX*>(&dummy);
    const auto* textFx = reinterpret_cast<const GDTEXTFX*>(&dummy);
    CGapiSurface target;
    ASSERT_EQ(target.CreateSurface(8, 8), GD_OK);
    // Compared again after all the refused draws, to show that none of them changed a pixel.
    const std::vector<std::uint16_t> before = ReadPixels(target);

    CGapiBitmapFont empty;
    EXPECT_EQ(empty.CreateFont(0, nullptr), GDERR_EMPTYSURFACE);
    EXPECT_EQ(target.DrawTextW(0, 0, L"A", &empty, 0, nullptr, nullptr), GDERR_NOTAFONT);

    // One cell too few, one too many and a single cell: the strip must hold exactly 96. A refused
    // strip also leaves the object unusable for drawing.
    for (int cells : {95, 97, 1}) {
        CGapiBitmapFont font;
        const Strip strip(cells);
        MakeSurface(font, strip.width, kStripHeight, strip.pixels);
        EXPECT_EQ(font.CreateFont(0, nullptr), GDERR_BADFONTSTRIP) << cells;
        EXPECT_EQ(target.DrawTextW(0, 0, L"A", &font, 0, nullptr, nullptr), GDERR_NOTAFONT);
    }
    CGapiBitmapFont flat;  // a single row: marks but no glyph pixels
    MakeSurface(flat, 4, 1, {kWhite, kKey, kWhite, kKey});
    EXPECT_EQ(flat.CreateFont(0, nullptr), GDERR_BADFONTSTRIP);

    CGapiBitmapFont font;
    MakeFont(font);
    // From here each call has one bad argument and otherwise valid ones, so the error can be
    // traced to that argument.
    EXPECT_EQ(font.CreateFont(1, nullptr), GDERR_INVALIDPARAMS);
    EXPECT_EQ(font.CreateFont(0, fontFx), GDERR_INVALIDPARAMS);
    EXPECT_EQ(target.DrawTextW(0, 0, nullptr, &font, 0, nullptr, nullptr), GDERR_INVALIDPARAMS);
    EXPECT_EQ(target.DrawTextW(0, 0, L"A", nullptr, 0, nullptr, nullptr), GDERR_INVALIDPARAMS);
    EXPECT_EQ(target.DrawTextW(0, 0, L"A", &font, 1, nullptr, nullptr), GDERR_INVALIDPARAMS);
    EXPECT_EQ(target.DrawTextW(0, 0, L"A", &font, 256, nullptr, nullptr), GDERR_INVALIDPARAMS);
    EXPECT_EQ(target.DrawTextW(0, 0, L"A", &font, 0, textFx, nullptr), GDERR_INVALIDPARAMS);
    CGapiSurface nowhere;
    EXPECT_EQ(nowhere.DrawTextW(0, 0, L"A", &font, 0, nullptr, nullptr), GDERR_EMPTYSURFACE);
    EXPECT_EQ(ReadPixels(target), before);

    // A new image makes the font a plain surface again.
    ASSERT_EQ(font.CreateSurface(4, 4), GD_OK);
    EXPECT_EQ(target.DrawTextW(0, 0, L"A", &font, 0, nullptr, nullptr), GDERR_NOTAFONT);
}

TEST(FontTest, ForcedCreateFontDoesNoWork) {
    // Fault settings and call counts outlive a single test, so they are reset before use and again
    // at the end, to keep a forced failure from reaching another test.
    gfx::testing::ClearFaults();
    CGapiBitmapFont font;
    const Strip strip;
    MakeSurface(font, strip.width, kStripHeight, strip.pixels);
    gfx::testing::ForceNext(gfx::testing::Operation::CreateFont, E_FAIL);
    EXPECT_EQ(font.CreateFont(0, nullptr), E_FAIL);
    CGapiSurface target;
    ASSERT_EQ(target.CreateSurface(4, 4), GD_OK);
    // The strip itself is good, so this refusal shows that the forced call returned before setting
    // up any cells.
    EXPECT_EQ(target.DrawTextW(0, 0, L"A", &font, 0, nullptr, nullptr), GDERR_NOTAFONT);
    // A forced call is still counted.
    EXPECT_EQ(gfx::testing::CallCount(gfx::testing::Operation::CreateFont), 1);
    gfx::testing::ClearFaults();
}

}  // namespace
