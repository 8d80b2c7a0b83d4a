// The whole factor the desktop window shows the device's screen at: the one it is given (the
// host selection reads it from WAVECYCLE_SCALE), or else the largest that fits the screen.
// Pure functions; no SDL.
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

}  // namespace host
