// The device screen as the desktop window shows it: whole-factor blocks, centred between black
// bars when the window is larger. Probes read the centre of a device pixel's block.
#pragma once

#include <cstdint>
#include <string>

#include "tests/platform/sdl/x_display.h"

namespace e2e {

inline constexpr int kDeviceWidth = 240;
inline constexpr int kDeviceHeight = 320;

struct Area {
    int left, top, right, bottom;  // device pixels, right and bottom exclusive
};

// Where a device pixel's block starts in a window of that size, as the host lays it out.
struct Placement {
    int factor = 0;  // 0: the window cannot hold the picture once
    int left = 0;
    int top = 0;
    static Placement For(int windowWidth, int windowHeight);
    // The window pixel at the centre of device pixel (x, y).
    int WindowX(int x) const { return left + x * factor + factor / 2; }
    int WindowY(int y) const { return top + y * factor + factor / 2; }
};

class Picture {
  public:
    Picture() = default;
    explicit Picture(xtest::Snapshot shot);

    bool Valid() const { return m_place.factor > 0; }
    const Placement& Place() const { return m_place; }
    // RGB 565, from the top bits of each channel the window shows.
    std::uint16_t At(int x, int y) const;
    // Share, 0 to 1, of the area's pixels that have the colour.
    double Share(const Area& area, std::uint16_t color) const;
    // Share of column x from top to bottom.
    double ColumnShare(int x, int top, int bottom, std::uint16_t color) const {
        return Share({x, top, x + 1, bottom}, color);
    }
    bool SameIn(const Picture& other, const Area& area) const;
    // The colours found in an area, for failure messages.
    std::string Describe(const Area& area) const;

  private:
    xtest::Snapshot m_shot;
    Placement m_place;
};

}  // namespace e2e
