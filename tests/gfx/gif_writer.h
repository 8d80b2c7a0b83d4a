// Test GIFs: well-formed ones written with giflib, and raw ones assembled byte by byte so a
// test can say anything a file could (frames off the screen, indices past the colour map).
#pragma once

#include <cstdint>
#include <vector>

namespace gfx_test {

using Bytes = std::vector<std::uint8_t>;

struct GifRecipe {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> palette;  // 0xRRGGBB, a power of two from 2 to 256 entries
    std::vector<std::uint8_t> indices;   // width * height, row after row
    bool interlace = false;
    int transparentIndex = -1;  // written as a graphics control extension when >= 0
    int backgroundIndex = 0;
};

// Written with giflib's encoder; empty on failure.
Bytes WriteGif(const GifRecipe& recipe);

struct RawImage {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> localPalette;  // empty: none
    std::vector<std::uint8_t> indices;        // any values, width * height of them
};

// Screen descriptor, optional global palette (its size rounded up to a power of two, the rest
// black), the images, then the trailer. Image data is LZW with a minimum code size of 8 and a
// clear code every 250 codes, so any index 0..255 may appear whatever the palette holds.
Bytes WriteRawGif(int screenWidth, int screenHeight, const std::vector<std::uint32_t>& palette,
                  const std::vector<RawImage>& images, int backgroundIndex = 0);

}  // namespace gfx_test
