// Text is drawn from what the font worked out about its glyphs' ink, so it must equal keyed
// blits of the glyphs' cells (what it was before) everywhere, and must follow every change to the
// strip or its key after CreateFont. The strip has cells of many widths, and ink in the columns
// between cells that no glyph may show. The expected pixels of a changed strip come from a model
// kept beside it, never from reading the strip back (which would lock it and hide stale ink).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gfx/gd.h"
#include "surface_util.h"

namespace {

using gfx_test::Colour;
using gfx_test::MakeSurface;
using gfx_test::ReadPixels;

constexpr std::uint16_t kMagenta = 0xF81F;
constexpr std::uint16_t kWhite = 0xFFFF;
constexpr std::uint16_t kBetweenCells = 0x0020;  // ink, but in no cell
constexpr int kStripHeight = 7;                  // glyph rows 1 to 6

std::uint32_t Next(std::uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}

// A strip's pixels and key, as the test knows them.
struct Strip {
    int width = 1;
    std::vector<int> left;  // per glyph
    std::vector<int> cellWidth;
    std::vector<std::uint16_t> pixels;
    std::uint16_t key = kMagenta;

    std::uint16_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
    void Set(int x, int y, std::uint16_t value) {
        pixels[static_cast<std::size_t>(y * width + x)] = value;
    }

    // Cells 1 to 24 wide, the same for every seed. About half of each glyph is ink, near-magentas
    // among it; the space has none, '!' is all ink, '"' one pixel in its last row and column, '#'
    // one pixel in its first.
    explicit Strip(std::uint32_t seed) {
        constexpr int kWidths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 15, 16, 17, 24};
        for (int g = 0; g < 96; ++g) {
            left.push_back(width);
            cellWidth.push_back(kWidths[g % 14]);
            width += kWidths[g % 14] + 1;
        }
        pixels.assign(static_cast<std::size_t>(width * kStripHeight), kBetweenCells);
        for (int g = 0; g < 96; ++g) {
            const int w = cellWidth[static_cast<std::size_t>(g)];
            for (int c = 0; c < w; ++c) {
                const int x = left[static_cast<std::size_t>(g)] + c;
                Set(x, 0, kWhite);
                for (int row = 1; row < kStripHeight; ++row) {
                    const std::uint32_t r = Next(seed);
                    std::uint16_t ink = static_cast<std::uint16_t>(r >> 4);
                    if (r % 7 == 0) {
                        ink = (r & 16) != 0 ? 0xF81E : 0xF83F;  // next to magenta
                    }
                    bool inked = (r & 8) != 0 && ink != kMagenta;
                    if (g <= 3) {
                        inked = g == 1 || (g == 2 && row == kStripHeight - 1 && c == w - 1) ||
                                (g == 3 && row == 1 && c == 0);
                        ink = 0x1234;
                    }
                    Set(x, row, inked ? ink : kMagenta);
                }
            }
        }
    }
};

std::wstring AllGlyphs() {
    std::wstring text;
    for (int code = 32; code < 128; ++code) {
        text += static_cast<wchar_t>(code);
    }
    return text;
}

void MakeFont(CGapiBitmapFont& font, const Strip& strip) {
    MakeSurface(font, strip.width, kStripHeight, strip.pixels);
    ASSERT_EQ(font.SetColorKey(Colour(strip.key)), GD_OK);
    ASSERT_EQ(font.CreateFont(0, nullptr), GD_OK);
}

std::vector<std::uint16_t> Noise(int count, std::uint32_t seed) {
    std::vector<std::uint16_t> pixels;
    for (int i = 0; i < count; ++i) {
        pixels.push_back(static_cast<std::uint16_t>(Next(seed)));
    }
    return pixels;
}

// What text was before: a keyed blit of each glyph's cell, rows 1 on, at the pen.
void BlitGlyphs(CGapiSurface& target, CGapiBitmapFont& font, const Strip& strip,
                const std::wstring& text, LONG x, LONG y) {
    LONG pen = x;
    for (wchar_t ch : text) {
        const auto g = static_cast<std::size_t>(ch - 32);
        const RECT cell{strip.left[g], 1, strip.left[g] + strip.cellWidth[g], kStripHeight};
        ASSERT_EQ(target.BltFast(pen, y + 1, &font, &cell, GDBLTFAST_KEYSRC, nullptr), GD_OK);
        pen += strip.cellWidth[g];
    }
}

TEST(FontInkTest, EveryGlyphAnywhereEqualsAKeyedBlitOfItsCell) {
    constexpr int kW = 40;
    constexpr int kH = 14;
    const Strip strip(7);
    CGapiBitmapFont font;
    MakeFont(font, strip);
    CGapiSurface background;
    MakeSurface(background, kW, kH, Noise(kW * kH, 3));
    CGapiSurface drawn;
    CGapiSurface blitted;
    ASSERT_EQ(drawn.CreateSurface(kW, kH), GD_OK);
    ASSERT_EQ(blitted.CreateSurface(kW, kH), GD_OK);
    const auto expectSame = [&](const std::wstring& text, LONG x, LONG y) {
        ASSERT_EQ(drawn.BltFast(0, 0, &background, nullptr, 0, nullptr), GD_OK);
        ASSERT_EQ(blitted.BltFast(0, 0, &background, nullptr, 0, nullptr), GD_OK);
        ASSERT_EQ(drawn.DrawTextW(x, y, text.c_str(), &font, GDDRAWTEXT_LEFT, nullptr, nullptr),
                  GD_OK);
        BlitGlyphs(blitted, font, strip, text, x, y);
        ASSERT_EQ(ReadPixels(drawn), ReadPixels(blitted)) << "at " << x << "," << y;
    };
    // Each glyph just outside, across and just inside every edge.
    for (int g = 0; g < 96; ++g) {
        SCOPED_TRACE(g);
        const int w = strip.cellWidth[static_cast<std::size_t>(g)];
        const LONG xs[] = {-w - 1, -w,         -w + 1, -1,         0,      1,
                           13,     kW - w - 1, kW - w, kW - w + 1, kW - 1, kW};
        const LONG ys[] = {-kStripHeight,     -kStripHeight + 1,     -3,     -1,    0, 4,
                           kH - kStripHeight, kH - kStripHeight + 1, kH - 2, kH - 1};
        for (LONG x : xs) {
            for (LONG y : ys) {
                expectSame(std::wstring(1, static_cast<wchar_t>(32 + g)), x, y);
            }
        }
    }
    // The whole strip as one text sliding past: the pen carries from glyph to glyph.
    for (LONG x = -1000; x < kW; x += 37) {
        expectSame(AllGlyphs(), x, 3);
    }
}

// Applies a text to `target` (tw x th) as the model says it draws: each glyph's cell read whole
// before it is written, so a text drawn into its own strip reads what the glyphs before it left.
void ModelText(const Strip& font, const std::wstring& text, int x, int y,
               std::vector<std::uint16_t>& target, int tw, int th) {
    int pen = x;
    for (wchar_t ch : text) {
        const auto g = static_cast<std::size_t>(ch - 32);
        const int w = font.cellWidth[g];
        std::vector<std::uint16_t> cell;
        for (int row = 1; row < kStripHeight; ++row) {
            for (int c = 0; c < w; ++c) {
                cell.push_back(font.At(font.left[g] + c, row));
            }
        }
        for (int row = 1; row < kStripHeight; ++row) {
            for (int c = 0; c < w; ++c) {
                const std::uint16_t value = cell[static_cast<std::size_t>((row - 1) * w + c)];
                const int px = pen + c;
                const int py = y + row;
                if (value != font.key && px >= 0 && px < tw && py >= 0 && py < th) {
                    target[static_cast<std::size_t>(py * tw + px)] = value;
                }
            }
        }
        pen += w;
    }
}

// The whole strip drawn as one text matches the model.
void ExpectText(CGapiBitmapFont& font, const Strip& strip) {
    const int tw = strip.width;
    constexpr int kTh = kStripHeight + 2;
    const std::vector<std::uint16_t> background = Noise(tw * kTh, 11);
    CGapiSurface target;
    MakeSurface(target, tw, kTh, background);
    const std::wstring text = AllGlyphs();
    ASSERT_EQ(target.DrawTextW(0, 1, text.c_str(), &font, GDDRAWTEXT_LEFT, nullptr, nullptr),
              GD_OK);
    std::vector<std::uint16_t> expected = background;
    ModelText(strip, text, 0, 1, expected, tw, kTh);
    EXPECT_EQ(ReadPixels(target), expected);
}

void WritePixel(const GDBUFFERDESC& desc, int x, int y, std::uint16_t value) {
    *reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(desc.pBuffer) + x * desc.lXPitch +
                                      y * desc.lYPitch) = value;
}

struct Change {
    const char* name;
    // Changes the strip and the model alike.
    std::function<void(CGapiBitmapFont& font, Strip& strip)> apply;
};

TEST(FontInkTest, EveryChangeToTheStripOrItsKeyIsDrawn) {
    const Change changes[] = {
        {"pixels written through GetBuffer, inside and outside the glyphs' old ink",
         [](CGapiBitmapFont& font, Strip& strip) {
             GDBUFFERDESC desc{};
             ASSERT_EQ(font.GetBuffer(&desc), GD_OK);
             const int space = strip.left[0];
             const int full = strip.left[1];
             const int hash = strip.left[3];
             for (const POINT p : {POINT{space, 1}, POINT{space, kStripHeight - 1},
                                   POINT{hash + 2, kStripHeight - 1}, POINT{full + 1, 3}}) {
                 const std::uint16_t value = p.x == full + 1 ? kMagenta : 0x5555;
                 WritePixel(desc, p.x, p.y, value);
                 strip.Set(p.x, p.y, value);
             }
             ASSERT_EQ(font.ReleaseBuffer(), GD_OK);
         }},
        {"pixels written while the strip is locked, drawn before the release",
         [](CGapiBitmapFont& font, Strip& strip) {
             GDBUFFERDESC desc{};
             ASSERT_EQ(font.GetBuffer(&desc), GD_OK);
             ExpectText(font, strip);
             const int space = strip.left[0];
             WritePixel(desc, space, 2, 0x4321);
             strip.Set(space, 2, 0x4321);
             ExpectText(font, strip);
             ASSERT_EQ(font.ReleaseBuffer(), GD_OK);
         }},
        {"FillRect across cells, in a colour and in the key",
         [](CGapiBitmapFont& font, Strip& strip) {
             const RECT ink{strip.left[40] - 1, 2, strip.left[44] + 2, 5};
             const RECT key{strip.left[60], 1, strip.left[61], kStripHeight};
             ASSERT_EQ(font.FillRect(&ink, Colour(0x0842), 0, nullptr), GD_OK);
             ASSERT_EQ(font.FillRect(&key, 0xFF00FF, 0, nullptr), GD_OK);
             for (int y = ink.top; y < ink.bottom; ++y) {
                 for (int x = ink.left; x < ink.right; ++x) {
                     strip.Set(x, y, 0x0842);
                 }
             }
             for (int y = key.top; y < key.bottom; ++y) {
                 for (int x = key.left; x < key.right; ++x) {
                     strip.Set(x, y, kMagenta);
                 }
             }
         }},
        {"an opaque and a keyed blit into it",
         [](CGapiBitmapFont& font, Strip& strip) {
             CGapiSurface patch;
             MakeSurface(patch, 3, 2, {0x0101, kMagenta, 0x0303, 0x0404, 0x0505, kMagenta});
             ASSERT_EQ(patch.SetColorKey(0xFF00FF), GD_OK);
             const int opaque = strip.left[2];  // '"', one pixel of ink
             const int keyed = strip.left[0];   // the space, none
             ASSERT_EQ(font.BltFast(opaque, 1, &patch, nullptr, 0, nullptr), GD_OK);
             ASSERT_EQ(font.BltFast(keyed, 4, &patch, nullptr, GDBLTFAST_KEYSRC, nullptr), GD_OK);
             const std::uint16_t values[] = {0x0101, kMagenta, 0x0303, 0x0404, 0x0505, kMagenta};
             for (int i = 0; i < 6; ++i) {
                 strip.Set(opaque + i % 3, 1 + i / 3, values[i]);
                 if (values[i] != kMagenta) {
                     strip.Set(keyed + i % 3, 4 + i / 3, values[i]);
                 }
             }
         }},
        {"text drawn into it by another font",
         [](CGapiBitmapFont& font, Strip& strip) {
             const Strip other(99);
             CGapiBitmapFont pen;
             MakeFont(pen, other);
             ASSERT_EQ(font.DrawTextW(3, 0, L"&?~", &pen, GDDRAWTEXT_LEFT, nullptr, nullptr),
                       GD_OK);
             ModelText(other, L"&?~", 3, 0, strip.pixels, strip.width, kStripHeight);
         }},
        {"text drawn into it by itself",
         [](CGapiBitmapFont& font, Strip& strip) {
             // 'B' lands on the cell of 'A', which 'A' then reads as 'B' left it.
             const int x = strip.left[33];
             ASSERT_EQ(font.DrawTextW(x, 0, L"BA!", &font, GDDRAWTEXT_LEFT, nullptr, nullptr),
                       GD_OK);
             ModelText(strip, L"BA!", x, 0, strip.pixels, strip.width, kStripHeight);
         }},
        {"SetColorKey to one of its ink colours, then back",
         [](CGapiBitmapFont& font, Strip& strip) {
             strip.key = strip.At(strip.left[1], 2);
             ASSERT_EQ(font.SetColorKey(Colour(strip.key)), GD_OK);
             ExpectText(font, strip);
             strip.key = kMagenta;
             ASSERT_EQ(font.SetColorKey(0xFF00FF), GD_OK);
         }},
        {"a new strip through CreateSurface and CreateFont",
         [](CGapiBitmapFont& font, Strip& strip) {
             strip = Strip(5);
             MakeFont(font, strip);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Strip strip(7);
        CGapiBitmapFont font;
        MakeFont(font, strip);
        ExpectText(font, strip);
        change.apply(font, strip);
        ExpectText(font, strip);
        ExpectText(font, strip);  // again, from what the first draw worked out
        EXPECT_EQ(ReadPixels(font), strip.pixels);
    }
}

}  // namespace
