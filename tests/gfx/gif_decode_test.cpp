// GIF decoding from memory: palettes, interlacing, frames inside the screen, and refusal of
// malformed files (truncated, corrupted, frames off the screen, indices past the map).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/gd.h"
#include "gfx/gif_decode.h"
#include "gif_writer.h"

namespace {

using gfx::DecodedImage;
using gfx::DecodeGif;
using gfx_test::Bytes;
using gfx_test::GifRecipe;
using gfx_test::RawImage;

// An empty vector arrives as size 0 with a data pointer that may be null; the "empty" case below
// expects that to be a bad image, not a bad parameter.
HRESULT Decode(const Bytes& bytes, DecodedImage* image) {
    return DecodeGif(bytes.data(), bytes.size(), image);
}

// The smallest useful picture: all four colours appear, and indices 0 and 2 come twice, in
// different rows, so a swapped row or column changes the result.
GifRecipe Tiny() {
    GifRecipe recipe;
    recipe.width = 3;
    recipe.height = 2;
    recipe.palette = {0xFF00FF, 0xFFFFFF, 0x123456, 0x00FF00};
    recipe.indices = {0, 1, 2, 3, 2, 0};
    return recipe;
}

TEST(GifDecodeTest, PaletteColoursBecomeRgb565) {
    const Bytes bytes = gfx_test::WriteGif(Tiny());
    // WriteGif returns an empty vector when encoding fails, so this separates a writer failure
    // from a decoder failure.
    ASSERT_FALSE(bytes.empty());
    DecodedImage image;
    ASSERT_EQ(Decode(bytes, &image), GD_OK);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    // 0x123456: red 0x12 >> 3 = 2, green 0x34 >> 2 = 13, blue 0x56 >> 3 = 10.
    const std::uint16_t c123456 = (2 << 11) | (13 << 5) | 10;
    EXPECT_EQ(image.pixels,
              (std::vector<std::uint16_t>{0xF81F, 0xFFFF, c123456, 0x07E0, c123456, 0xF81F}));
}

TEST(GifDecodeTest, TransparentIndexIsIgnored) {
    GifRecipe recipe = Tiny();
    // Makes the writer add a graphics control extension. The decoder has to step over it and still
    // give index 1 its palette colour.
    recipe.transparentIndex = 1;
    DecodedImage image;
    ASSERT_EQ(Decode(gfx_test::WriteGif(recipe), &image), GD_OK);
    EXPECT_EQ(image.pixels[1], 0xFFFF);
}

TEST(GifDecodeTest, InterlacedRowsLandInPlace) {
    GifRecipe recipe;
    recipe.width = 2;
    // Eleven rows give every interlace pass some work: rows 0 and 8, then 4, then 2, 6 and 10,
    // then the five odd rows.
    recipe.height = 11;
    for (int i = 0; i < 16; ++i) {
        // Eight-bit blue i << 3 becomes i again in RGB565, so a decoded pixel equals its palette
        // index and can be compared with the row number.
        recipe.palette.push_back(static_cast<std::uint32_t>(i) << 3);  // blue 0..15
    }
    for (int row = 0; row < recipe.height; ++row) {
        recipe.indices.push_back(static_cast<std::uint8_t>(row));
        // The second column runs the other way, so row 3 holds 3 and 12 and each row is
        // recognisable by either pixel.
        recipe.indices.push_back(static_cast<std::uint8_t>(15 - row));
    }
    recipe.interlace = true;
    DecodedImage image;
    ASSERT_EQ(Decode(gfx_test::WriteGif(recipe), &image), GD_OK);
    for (int row = 0; row < recipe.height; ++row) {
        EXPECT_EQ(image.pixels[static_cast<std::size_t>(row * 2)], row) << row;
        EXPECT_EQ(image.pixels[static_cast<std::size_t>(row * 2 + 1)], 15 - row) << row;
    }
}

TEST(GifDecodeTest, FirstFrameLandsAtItsOffsetOnTheBackgroundColour) {
    // Two pixels at column 1, row 1 of a 4 x 3 screen; the rest must take background index 2,
    // which is red, 0xF800.
    RawImage frame{1, 1, 2, 1, {}, {0, 1}};
    RawImage broken{3, 3, 9, 9, {}, {}};  // never read: only the first image counts
    const Bytes bytes =
        gfx_test::WriteRawGif(4, 3, {0xFFFFFF, 0x00FF00, 0xFF0000}, {frame, broken}, 2);
    DecodedImage image;
    ASSERT_EQ(Decode(bytes, &image), GD_OK);
    EXPECT_EQ(image.pixels, (std::vector<std::uint16_t>{0xF800, 0xF800, 0xF800, 0xF800,  //
                                                        0xF800, 0xFFFF, 0x07E0, 0xF800,  //
                                                        0xF800, 0xF800, 0xF800, 0xF800}));

    // A local map wins over the global one.
    RawImage local{0, 0, 1, 1, {0x0000FF, 0x000000}, {0}};
    // Index 0 is blue in the local map and white in the global one, so the pixel shows which map
    // was used.
    ASSERT_EQ(Decode(gfx_test::WriteRawGif(1, 1, {0xFFFFFF, 0xFFFFFF}, {local}), &image), GD_OK);
    EXPECT_EQ(image.pixels, (std::vector<std::uint16_t>{0x001F}));

    // The largest side is accepted.
    RawImage wide{0, 0, 4096, 1, {}, std::vector<std::uint8_t>(4096, 1)};
    // One pixel less than the "too wide" case below, which together pin the limit on both sides.
    ASSERT_EQ(Decode(gfx_test::WriteRawGif(4096, 1, {0, 0xFFFFFF}, {wide}), &image), GD_OK);
    EXPECT_EQ(image.width, 4096);
}

TEST(GifDecodeTest, MalformedFilesAreRefused) {
    const std::vector<std::uint32_t> two{0x000000, 0xFFFFFF};
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each case aims at one rule. The first frame ends at 2 + 3 = 5 on a 4-pixel screen. Index 200
    // would fit the global map of 256 entries, so only the local map's size can refuse it. "Too
    // few pixels" supplies three of four, with an otherwise complete data stream.
    const Case cases[] = {
        {"frame past the right edge",
         gfx_test::WriteRawGif(4, 4, two, {{2, 0, 3, 1, {}, {0, 0, 0}}})},
        {"frame past the bottom", gfx_test::WriteRawGif(4, 4, two, {{0, 4, 1, 1, {}, {0}}})},
        {"index past the map", gfx_test::WriteRawGif(2, 1, two, {{0, 0, 2, 1, {}, {1, 2}}})},
        {"index past a local map", gfx_test::WriteRawGif(1, 1, std::vector<std::uint32_t>(256, 0),
                                                         {{0, 0, 1, 1, two, {200}}})},
        {"no colour map", gfx_test::WriteRawGif(1, 1, {}, {{0, 0, 1, 1, {}, {0}}})},
        {"empty screen", gfx_test::WriteRawGif(0, 0, two, {{0, 0, 0, 0, {}, {}}})},
        {"zero-sized frame", gfx_test::WriteRawGif(2, 2, two, {{0, 0, 0, 1, {}, {}}})},
        {"too wide", gfx_test::WriteRawGif(4097, 1, two, {{0, 0, 1, 1, {}, {0}}})},
        {"too high", gfx_test::WriteRawGif(1, 4097, two, {{0, 0, 1, 1, {}, {0}}})},
        {"no image", gfx_test::WriteRawGif(2, 2, two, {})},
        {"too few pixels", gfx_test::WriteRawGif(2, 2, two, {{0, 0, 2, 2, {}, {0, 1, 0}}})},
        {"not a GIF", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0}},
        {"empty", Bytes{}},
    };
    for (const Case& c : cases) {
        DecodedImage image;
        // Stale contents, so the checks below show that a refusal clears the caller's image and
        // does not merely leave it alone.
        image.width = 7;
        image.pixels.assign(3, 1);
        EXPECT_EQ(Decode(c.bytes, &image), GDERR_BADIMAGE) << c.what;
        EXPECT_EQ(image.width, 0) << c.what;
        EXPECT_TRUE(image.pixels.empty()) << c.what;
    }
    // Null pointers are a caller's error and get a different code from bad file contents.
    EXPECT_EQ(DecodeGif(nullptr, 10, nullptr), GDERR_INVALIDPARAMS);
}

TEST(GifDecodeTest, TruncatedOrCorruptedFilesFailCleanlyOrDecodeWhole) {
    GifRecipe recipe;
    recipe.width = 9;
    recipe.height = 7;
    recipe.interlace = true;
    for (int i = 0; i < 8; ++i) {
        // Red rises by 0x20 per entry, so the eight colours stay distinct in RGB565 and a wrong
        // index shows up as a wrong pixel. The largest, 0xE1C380, still fits in 24 bits.
        recipe.palette.push_back(0x204080u * static_cast<std::uint32_t>(i));
    }
    for (int i = 0; i < recipe.width * recipe.height; ++i) {
        // 5 and 8 share no factor, so the indices run through all eight values (0, 5, 2, 7, 4, 1,
        // 6, 3) before repeating.
        recipe.indices.push_back(static_cast<std::uint8_t>((i * 5) % 8));
    }
    const Bytes full = gfx_test::WriteGif(recipe);
    DecodedImage reference;
    ASSERT_EQ(Decode(full, &reference), GD_OK);

    // Every prefix: refused, or (once the first image is complete) the same image.
    int refused = 0;
    // Stops short of the full length, which was decoded above as the reference.
    for (std::size_t length = 0; length < full.size(); ++length) {
        const Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length));
        DecodedImage image;
        const HRESULT result = Decode(prefix, &image);
        if (result == GD_OK) {
            EXPECT_EQ(image.pixels, reference.pixels) << length;
        } else {
            EXPECT_EQ(result, GDERR_BADIMAGE) << length;
            ++refused;
        }
    }
    // At most three prefixes may decode, which leaves room only for files cut within their last
    // few bytes.
    EXPECT_GE(refused, static_cast<int>(full.size()) - 3);

    // Every byte changed: refused or a consistent image, never a read outside the input.
    for (std::size_t at = 0; at < full.size(); ++at) {
        // Changes the lowest bit, the highest bit or all bits of one byte, each time in a fresh
        // copy, so damage never adds up.
        for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes bytes = full;
            bytes[at] ^= flip;
            DecodedImage image;
            if (Decode(bytes, &image) == GD_OK) {
                // A changed byte may alter the size or the colours and still leave a valid file,
                // so the image is checked against its own dimensions and not against the
                // reference.
                EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(image.width) *
                                                   static_cast<std::size_t>(image.height));
                EXPECT_LE(image.width, static_cast<int>(kMaxSurfaceSide));
            } else {
                EXPECT_TRUE(image.pixels.empty());
            }
        }
    }
}

}  // namespace
