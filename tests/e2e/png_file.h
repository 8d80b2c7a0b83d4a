// A PNG as the tests read it: 8-bit RGB pixels as 0xRRGGBB, the form of a window snapshot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct PngImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t At(int x, int y) const {
        return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)];
    }
};

// nullopt when the file is not an 8-bit RGB PNG.
std::optional<PngImage> ReadPngFile(const std::string& path);

}  // namespace e2e
