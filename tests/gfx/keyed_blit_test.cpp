// Keyed blits copy rows without key pixels as opaque ones, so what the library knows about a
// source's key pixels must follow every change to the source. Each case blits a source keyed
// once (so that it is known), changes it in one way, and blits it keyed again onto a known
// destination. The expected pixels come from a model kept beside the source, never from reading
// the source back (which would lock it and hide a stale index).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "gfx/gd.h"
#include "gfx/testing.h"
#include "surface_util.h"

namespace {

using gfx_test::Colour;
using gfx_test::MakeSurface;
using gfx_test::ReadPixels;

constexpr int kW = 20;  // wider than one block of the keyed row, and not a multiple of it
constexpr int kH = 6;
constexpr std::uint16_t kMagenta = 0xF81F;
constexpr std::uint16_t kBackground = 0x1234;

// The source's pixels and key, as the test knows them.
struct Model {
    std::vector<std::uint16_t> pixels;
    std::uint16_t key = kMagenta;

    void Set(int x, int y, std::uint16_t value) {
        pixels[static_cast<std::size_t>(y * kW + x)] = value;
    }
    std::uint16_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * kW + x)]; }
};

// Distinct values, none of them magenta or black.
std::vector<std::uint16_t> KeyFreePixels() {
    std::vector<std::uint16_t> pixels;
    for (int i = 0; i < kW * kH; ++i) {
        pixels.push_back(static_cast<std::uint16_t>(0x0100 + i));
    }
    return pixels;
}

// What a keyed blit of the model's rectangle at (x, y) leaves on a kW x kH destination of
// kBackground.
std::vector<std::uint16_t> Expected(const Model& model, const RECT& rect, int x, int y) {
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(kW * kH), kBackground);
    for (int sy = rect.top; sy < rect.bottom; ++sy) {
        for (int sx = rect.left; sx < rect.right; ++sx) {
            const int dx = x + sx - rect.left;
            const int dy = y + sy - rect.top;
            if (dx >= 0 && dx < kW && dy >= 0 && dy < kH && model.At(sx, sy) != model.key) {
                pixels[static_cast<std::size_t>(dy * kW + dx)] = model.At(sx, sy);
            }
        }
    }
    return pixels;
}

std::vector<std::uint16_t> BlitKeyed(CGapiSurface& source, const RECT& rect, int x, int y) {
    CGapiSurface target;
    MakeSurface(target, kW, kH, std::vector<std::uint16_t>(kW * kH, kBackground));
    EXPECT_EQ(target.BltFast(x, y, &source, &rect, GDBLTFAST_KEYSRC, nullptr), GD_OK);
    return ReadPixels(target);
}

constexpr RECT kWhole{0, 0, kW, kH};

// The whole source blitted keyed matches the model.
void ExpectKeyedBlit(CGapiSurface& source, const Model& model) {
    EXPECT_EQ(BlitKeyed(source, kWhole, 0, 0), Expected(model, kWhole, 0, 0));
}

// A 96-glyph font whose glyphs are one magenta pixel each, keyed on green so that the magenta
// is drawn.
void MakeMagentaFont(CGapiBitmapFont& font) {
    constexpr int kStripWidth = 1 + 96 * 2;
    std::vector<std::uint16_t> strip(kStripWidth * 2, 0x07E0);
    for (int g = 0; g < 96; ++g) {
        strip[static_cast<std::size_t>(1 + 2 * g)] = 0xFFFF;                  // mark row
        strip[static_cast<std::size_t>(kStripWidth + 1 + 2 * g)] = kMagenta;  // glyph row
    }
    MakeSurface(font, kStripWidth, 2, strip);
    ASSERT_EQ(font.SetColorKey(0x00FF00), GD_OK);
    ASSERT_EQ(font.CreateFont(0, nullptr), GD_OK);
}

struct Change {
    const char* name;
    // Changes the source and the model alike.
    std::function<void(CGapiSurface& source, Model& model)> apply;
};

TEST(KeyedBlitTest, EveryChangeToAKeyFreeSourceIsSeenByTheNextKeyedBlit) {
    const Change changes[] = {
        {"pixels written through GetBuffer",
         [](CGapiSurface& source, Model& model) {
             GDBUFFERDESC desc{};
             ASSERT_EQ(source.GetBuffer(&desc), GD_OK);
             auto* base = static_cast<std::uint8_t*>(desc.pBuffer);
             for (const POINT p : {POINT{3, 2}, POINT{kW - 1, 5}}) {
                 *reinterpret_cast<std::uint16_t*>(base + p.x * desc.lXPitch + p.y * desc.lYPitch) =
                     kMagenta;
                 model.Set(p.x, p.y, kMagenta);
             }
             ASSERT_EQ(source.ReleaseBuffer(), GD_OK);
         }},
        {"pixels written while the source is locked, blitted before the release",
         [](CGapiSurface& source, Model& model) {
             GDBUFFERDESC desc{};
             ASSERT_EQ(source.GetBuffer(&desc), GD_OK);
             ExpectKeyedBlit(source, model);
             static_cast<std::uint16_t*>(desc.pBuffer)[kW + 4] = kMagenta;
             model.Set(4, 1, kMagenta);
             ExpectKeyedBlit(source, model);
             ASSERT_EQ(source.ReleaseBuffer(), GD_OK);
         }},
        {"FillRect with magenta",
         [](CGapiSurface& source, Model& model) {
             const RECT rect{1, 4, 3, 5};
             ASSERT_EQ(source.FillRect(&rect, 0xFF00FF, 0, nullptr), GD_OK);
             model.Set(1, 4, kMagenta);
             model.Set(2, 4, kMagenta);
         }},
        {"two fills of different rows before the next blit",
         [](CGapiSurface& source, Model& model) {
             const RECT first{0, 1, 1, 2};
             const RECT second{7, 3, 8, 4};
             ASSERT_EQ(source.FillRect(&first, Colour(0x0042), 0, nullptr), GD_OK);
             ASSERT_EQ(source.FillRect(&second, 0xFF00FF, 0, nullptr), GD_OK);
             model.Set(0, 1, 0x0042);
             model.Set(7, 3, kMagenta);
         }},
        {"an opaque blit of magenta into it",
         [](CGapiSurface& source, Model& model) {
             CGapiSurface magenta;
             ASSERT_EQ(magenta.CreateSurface(2, 1), GD_OK);
             ASSERT_EQ(magenta.FillRect(nullptr, 0xFF00FF, 0, nullptr), GD_OK);
             ASSERT_EQ(source.BltFast(17, 3, &magenta, nullptr, 0, nullptr), GD_OK);
             model.Set(17, 3, kMagenta);
             model.Set(18, 3, kMagenta);
         }},
        {"a blit of itself that moves a key pixel into a key-free row",
         [](CGapiSurface& source, Model& model) {
             const RECT corner{0, 0, 1, 1};
             ASSERT_EQ(source.FillRect(&corner, 0xFF00FF, 0, nullptr), GD_OK);
             model.Set(0, 0, kMagenta);
             ExpectKeyedBlit(source, model);  // row 0 keyed, the others known key-free
             ASSERT_EQ(source.BltFast(6, 3, &source, &corner, 0, nullptr), GD_OK);
             model.Set(6, 3, kMagenta);
         }},
        {"text drawn into it in magenta",
         [](CGapiSurface& source, Model& model) {
             CGapiBitmapFont font;
             MakeMagentaFont(font);
             ASSERT_EQ(source.DrawTextW(9, 1, L"ab", &font, GDDRAWTEXT_LEFT, nullptr, nullptr),
                       GD_OK);
             model.Set(9, 2, kMagenta);
             model.Set(10, 2, kMagenta);
         }},
        {"SetColorKey to a colour it holds",
         [](CGapiSurface& source, Model& model) {
             model.key = model.At(5, 4);
             ASSERT_EQ(source.SetColorKey(Colour(model.key)), GD_OK);
         }},
        {"a new surface, all black, keyed on black like the key-free one before it",
         [](CGapiSurface& source, Model& model) {
             ASSERT_EQ(source.SetColorKey(0x000000), GD_OK);
             model.key = 0;
             ExpectKeyedBlit(source, model);
             ASSERT_EQ(source.CreateSurface(kW, kH), GD_OK);
             ASSERT_EQ(source.SetColorKey(0x000000), GD_OK);
             model.pixels.assign(kW * kH, 0);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        CGapiSurface source;
        Model model{KeyFreePixels()};
        MakeSurface(source, kW, kH, model.pixels);
        ASSERT_EQ(source.SetColorKey(0xFF00FF), GD_OK);
        ExpectKeyedBlit(source, model);
        change.apply(source, model);
        ExpectKeyedBlit(source, model);
        // Once more, now that the changed source is known again.
        ExpectKeyedBlit(source, model);
    }
}

// Key pixels in some rows, and in those rows only in some columns: every sub-rectangle, at two
// places, twice each (the second time from what the first one learnt).
TEST(KeyedBlitTest, SubRectanglesOfKeyFreeRowsAndColumnsBesideKeyedOnes) {
    Model model{KeyFreePixels()};
    model.Set(2, 1, kMagenta);
    model.Set(16, 1, kMagenta);  // row 1: key pixels at both ends, none between
    for (int x = 5; x < 11; ++x) {
        model.Set(x, 4, kMagenta);  // row 4: a run in the middle
    }
    CGapiSurface source;
    MakeSurface(source, kW, kH, model.pixels);
    ASSERT_EQ(source.SetColorKey(0xFF00FF), GD_OK);
    for (int top = 0; top < kH; ++top) {
        for (int bottom = top + 1; bottom <= kH; ++bottom) {
            for (int left = 0; left < kW; ++left) {
                for (int right = left + 1; right <= kW; ++right) {
                    const RECT rect{left, top, right, bottom};
                    for (const POINT at : {POINT{0, 0}, POINT{-3, 1}}) {
                        const std::vector<std::uint16_t> expected =
                            Expected(model, rect, at.x, at.y);
                        for (int pass = 0; pass < 2; ++pass) {
                            ASSERT_EQ(BlitKeyed(source, rect, at.x, at.y), expected)
                                << "rect (" << left << "," << top << ")-(" << right << "," << bottom
                                << ") at " << at.x << "," << at.y << " pass " << pass;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
