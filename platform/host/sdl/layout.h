// Where the device's 240 x 320 screen lies in the desktop window, and which device point a
// window point is: the factor the window opens at, the picture's whole factor and position in
// the window, and the mapping back from a click. Pure functions; no SDL.
#pragma once

namespace host {

inline constexpr int kMinScale = 1;
inline constexpr int kMaxScale = 8;
// Asks for the largest factor that fits the screen the window opens on.
inline constexpr int kFitScale = 0;
// Height kept free of the usable area for the window's title bar, which it does not include.
inline constexpr int kTitleBarAllowance = 64;

// The largest factor from 1 to 8 whose 240 x 320 picture fits in a usable area of that size
// less kTitleBarAllowance of height; 1 when none does (also for sizes of 0 or below).
int FitScale(int usableWidth, int usableHeight);

// The picture in a window surface: its whole factor and its top left corner in surface pixels.
struct Layout {
    int factor = 1;
    int left = 0;
    int top = 0;
    bool operator==(const Layout&) const = default;
};

// The largest whole factor, at least 1, at which the picture fits a surface of that size,
// centred; left and top are negative where even factor 1 does not fit.
Layout FitLayout(int width, int height);

struct DevicePoint {
    int x = 0;  // 0..239
    int y = 0;  // 0..319
    bool inside = false;
    bool operator==(const DevicePoint&) const = default;
};

// A point in window coordinates to the device point under it. The window measures
// windowWidth x windowHeight in its own units and pixelWidth x pixelHeight in pixels (they
// differ on a high-density display); the picture is laid out in pixels. Outside the picture,
// inside is false and x, y are the nearest device point.
DevicePoint MapToDevice(int windowX, int windowY, int windowWidth, int windowHeight, int pixelWidth,
                        int pixelHeight);

}  // namespace host
