// GIF decoding from memory into RGB 565 pixels (giflib underneath).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/coredll.h"

namespace gfx {

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> pixels;  // row after row, RGB 565
};

// Decodes the first image of a GIF held in memory, as gd.h describes under "Images". Returns
// GD_OK with `image` filled, or GDERR_BADIMAGE / GDERR_OUTOFMEMORY with `image` emptied.
// Reads nothing outside data[0, size).
HRESULT DecodeGif(const std::uint8_t* data, std::size_t size, DecodedImage* image);

}  // namespace gfx
