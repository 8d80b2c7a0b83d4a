// Where the chart screen puts the persons' charts and strips, and where the picker puts a day,
// as the tests expect them: the strips are 15 rows high and the charts share rows 0 to 254.
#pragma once

#include <array>
#include <cstdint>

#include "picture.h"

namespace e2e {

inline constexpr std::uint16_t kDayMarker = 0x2945;
inline constexpr std::uint16_t kRowStrip = 0x6324;
inline constexpr std::uint16_t kGridDot = 0x31A6;
inline constexpr std::uint16_t kPanelBody = 0x008B;  // the picker's dark blue
inline constexpr std::uint16_t kRing = 0xF9C7;       // the selected day's red ring

inline constexpr Area kPanel{10, 30, 229, 270};
inline constexpr Area kMonthTitle{35, 40, 135, 62};
inline constexpr Area kYearTitle{163, 40, 206, 62};

// Taps, device points.
inline constexpr int kExitX = 10, kExitY = 310;
inline constexpr int kMonthPrevX = 28, kMonthNextX = 141, kYearPrevX = 156, kYearNextX = 212;
inline constexpr int kArrowY = 50;
inline constexpr int kNowX = 43, kOkX = 196, kButtonY = 250;

struct ChartLayout {
    // Per person 1 to 3 (index 0 to 2): the chart's rows (empty when hidden) and the strip's top.
    std::array<int, 3> chartTop{};
    std::array<int, 3> chartBottom{};
    std::array<int, 3> stripTop{};
};

ChartLayout LayoutFor(bool master, bool slave1, bool slave2);

// The x of a chart tap on day d, and the middle column of day d's marker.
inline int ChartDayX(int day) {
    return 15 + 7 * (day - 1) + 3;
}
inline int MarkerX(int day) {
    return 7 * day + 11;
}

// The picker's cell (row * 7 + column) of day d of a month, weeks from Sunday, a sixth week in
// the first row.
int DayCell(int day, int month, int year);
Area CellArea(int cell);
// The centre of the cell of day d.
int CellX(int cell);
int CellY(int cell);

// True when the day marker fills day d's column of every chart and is nowhere near the
// neighbouring days.
bool MarksDay(const Picture& picture, const ChartLayout& layout, int day);
// True when exactly the strips of the layout are where it says.
bool StripsAt(const Picture& picture, const ChartLayout& layout);
bool PickerOpen(const Picture& picture);
bool PickerClosed(const Picture& picture);
// The cell that holds the ring; -1 when none does.
int RingCell(const Picture& picture);

}  // namespace e2e
