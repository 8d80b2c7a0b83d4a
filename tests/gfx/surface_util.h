// Helpers for the drawing library's tests: surfaces with known pixels, read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx/gd.h"

namespace gfx_test {

// A 24-bit colour whose RGB 565 word is `value`.
inline DWORD Colour(std::uint16_t value) {
    return ((value >> 11) & 0x1Fu) << 19 | ((value >> 5) & 0x3Fu) << 10 | (value & 0x1Fu) << 3;
}

// A width x height surface whose pixels are `pixels` (row after row).
inline void MakeSurface(CGapiSurface& surface, int width, int height,
                        const std::vector<std::uint16_t>& pixels) {
    ASSERT_EQ(surface.CreateSurface(static_cast<DWORD>(width), static_cast<DWORD>(height)), GD_OK);
    GDBUFFERDESC desc{};
    ASSERT_EQ(surface.GetBuffer(&desc), GD_OK);
    auto* base = static_cast<std::uint8_t*>(desc.pBuffer);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            *reinterpret_cast<std::uint16_t*>(base + x * desc.lXPitch + y * desc.lYPitch) =
                pixels[static_cast<std::size_t>(y * width + x)];
        }
    }
    ASSERT_EQ(surface.ReleaseBuffer(), GD_OK);
}

inline std::vector<std::uint16_t> ReadPixels(CGapiSurface& surface) {
    GDBUFFERDESC desc{};
    std::vector<std::uint16_t> pixels;
    if (surface.GetBuffer(&desc) != GD_OK) {
        ADD_FAILURE() << "GetBuffer failed";
        return pixels;
    }
    const auto* base = static_cast<const std::uint8_t*>(desc.pBuffer);
    for (DWORD y = 0; y < desc.dwHeight; ++y) {
        for (DWORD x = 0; x < desc.dwWidth; ++x) {
            pixels.push_back(*reinterpret_cast<const std::uint16_t*>(
                base + static_cast<std::ptrdiff_t>(x) * desc.lXPitch +
                static_cast<std::ptrdiff_t>(y) * desc.lYPitch));
        }
    }
    surface.ReleaseBuffer();
    return pixels;
}

}  // namespace gfx_test
