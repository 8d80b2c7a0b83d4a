// The application icon as the desktop's icon theme takes it: drawn anew at each size, on a
// rounded tile whose corners and surroundings are fully transparent, so that it sits on any
// background and stays sharp at 256 pixels as at 16.
#pragma once

#include <cstdint>
#include <vector>

namespace wavecycle::art {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // r, g, b, a (not premultiplied), row by row
};

RgbaImage DrawDesktopIcon(int size);

}  // namespace wavecycle::art
