/*
 * Computes where the chart screen's parts should lie and checks a captured picture against that.
 * LayoutFor turns the three shown flags into row ranges, which MarksDay and StripsAt then probe by
 * colour share. DayCell gives a picker cell number that CellX and CellY turn into a point, while
 * RingCell goes the other way, from picture to cell.
 */
#include "chart_layout.h"

#include <chrono>

namespace e2e {

namespace {

constexpr int kStripHeight = 15;
constexpr int kChartArea = 300;

}  // namespace

ChartLayout LayoutFor(bool master, bool slave1, bool slave2) {
    const bool shown[3] = {master, slave1, slave2};
    const int count = (master ? 1 : 0) + (slave1 ? 1 : 0) + (slave2 ? 1 : 0);
    // Integer division can leave rows over: two charts get 255 / 2 = 127 each, so the last strip
    // ends at row 299, not 300.
    const int chartHeight = count > 0 ? (kChartArea - 3 * kStripHeight) / count : 0;
    ChartLayout layout;
    int y = 0;
    for (int p = 0; p < 3; ++p) {
        // A hidden person keeps top equal to bottom, which MarksDay takes as no chart.
        layout.chartTop[p] = y;
        if (shown[p]) {
            y += chartHeight;
        }
        layout.chartBottom[p] = y;
        layout.stripTop[p] = y;
        y += kStripHeight;
    }
    return layout;
}

int DayCell(int day, int month, int year) {
    using namespace std::chrono;
    const unsigned first =
        weekday(sys_days(std::chrono::year(year) / static_cast<unsigned>(month) / 1)).c_encoding();
    const int index = static_cast<int>(first) + day - 1;
    // The % 5 wraps a sixth week: in a month starting on Friday (5), day 31 has index 35, so row 5
    // becomes 0 and the cell is 0.
    return (index / 7) % 5 * 7 + index % 7;
}

Area CellArea(int cell) {
    const int col = cell % 7;
    const int row = cell / 7;
    return {30 * col + 15, 30 * row + 85, 30 * col + 45, 30 * row + 115};
}

int CellX(int cell) {
    return 30 * (cell % 7) + 30;
}

int CellY(int cell) {
    return 30 * (cell / 7) + 100;
}

// False when no chart is shown, so a picture without charts can't pass.
bool MarksDay(const Picture& picture, const ChartLayout& layout, int day) {
    bool anyChart = false;
    for (int p = 0; p < 3; ++p) {
        const int top = layout.chartTop[p];
        const int bottom = layout.chartBottom[p];
        if (bottom <= top) {
            continue;
        }
        anyChart = true;
        // Curves cross the marker here and there; a marker in the wrong place misses entirely.
        if (picture.ColumnShare(MarkerX(day), top, bottom, kDayMarker) < 0.6 ||
            picture.ColumnShare(MarkerX(day) - 7, top, bottom, kDayMarker) > 0.05 ||
            picture.ColumnShare(MarkerX(day) + 7, top, bottom, kDayMarker) > 0.05) {
            return false;
        }
    }
    return anyChart;
}

bool StripsAt(const Picture& picture, const ChartLayout& layout) {
    for (int p = 0; p < 3; ++p) {
        const int top = layout.stripTop[p];
        // The strip's left edge, before the toggle icon; the row above it is the chart's or the
        // previous strip's.
        if (picture.Share({0, top, 4, top + kStripHeight}, kRowStrip) < 0.99) {
            return false;
        }
        // Under a hidden chart the row above is legitimately strip-coloured, so it is not tested.
        const bool stripAbove = p > 0 && layout.stripTop[p - 1] + kStripHeight == top;
        if (top > 0 && !stripAbove && picture.Share({0, top - 1, 4, top}, kRowStrip) > 0) {
            return false;
        }
    }
    return true;
}

bool PickerOpen(const Picture& picture) {
    return picture.Share(kPanel, kPanelBody) > 0.4;
}

// Not the negation of PickerOpen: shares from 0.01 to 0.4 satisfy neither.
bool PickerClosed(const Picture& picture) {
    return picture.Valid() && picture.Share(kPanel, kPanelBody) < 0.01;
}

int RingCell(const Picture& picture) {
    int best = -1;
    // A cell must exceed this floor to count, so stray ring-coloured pixels still give -1.
    double bestShare = 0.02;
    for (int cell = 0; cell < 35; ++cell) {
        const double share = picture.Share(CellArea(cell), kRing);
        if (share > bestShare) {
            best = cell;
            bestShare = share;
        }
    }
    return best;
}

}  // namespace e2e
