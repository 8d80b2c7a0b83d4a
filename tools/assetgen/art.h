// The program's images, each drawn from code.
#pragma once

#include <string>

#include "canvas.h"
#include "fonts.h"

namespace wavecycle::art {

constexpr Rgb kKey{255, 0, 255};

// Image sizes the program's layout depends on.
constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;
constexpr int kPickerWidth = 244;
constexpr int kPickerHeight = 240;
constexpr int kPanelWidth = 219;
constexpr int kIconsWidth = 33;
constexpr int kIconsHeight = 11;
constexpr int kLargeStripWidth = 1620;
constexpr int kLargeStripHeight = 19;
constexpr int kSmallStripWidth = 1215;
constexpr int kSmallStripHeight = 15;

struct Fonts {
    OutlineFont text;    // the chart screen's text (small strip) and the weekday header
    OutlineFont large;   // the picker's month, year and day numbers (large strip)
    OutlineFont button;  // the picker's button words
    bool Open(const std::string& fontDir, std::string& why);
};

bool DrawSmallStrip(const Fonts& fonts, Canvas& strip, std::string& why);
bool DrawLargeStrip(const Fonts& fonts, Canvas& strip, std::string& why);
Canvas DrawIcons();
Canvas DrawBackground();
// The marker ring is fitted around day numbers drawn from the large strip.
Canvas DrawPicker(const Fonts& fonts, const Canvas& largeStrip);
// The application icon at size x size; smooth gives the 24-bit version with soft curves.
Canvas DrawAppIcon(int size, bool smooth);

}  // namespace wavecycle::art
