// Where everything lies on a page of the printable sheet, in points (1/72 inch) from the page's
// top left corner, and which days it shows. No drawing here, so tests can find the curves in a
// rasterised page.
#pragma once

#include <cstdint>

#include "report/civil_date.h"
#include "report/options.h"

namespace sheet {

inline constexpr int kPanelsPerPage = 4;

struct PaperSize {
    double width = 0;
    double height = 0;
};

PaperSize PaperOf(Paper paper);

struct Box {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    double Right() const { return left + width; }
    double Bottom() const { return top + height; }
};

// One person's panel: the whole of it and its chart, whose curves run between middle - half
// (+100%) and middle + half (-100%).
struct PanelLayout {
    Box panel;
    Box chart;
    double middle = 0;
    double half = 0;
};

// The panel in place `slot` (0 to kPanelsPerPage - 1) from the top of the page.
PanelLayout PanelAt(const PaperSize& paper, int slot);

// The days across the charts: the date's month, or `days` days from the date.
struct SheetRange {
    CivilDate first;
    std::int32_t days = 0;
    std::int32_t dateIndex = 0;  // the date's place among them
};

SheetRange RangeOf(const CivilDate& date, std::int32_t days);

// Each day has a slot of equal width across the chart; a day's value is where its curve stands
// at the slot's right edge, as the chart's value is at the end of the day's seven columns.
// `position` counts days from the chart's left edge.
inline double XAt(const Box& chart, std::int32_t days, double position) {
    return chart.left + chart.width * position / days;
}

}  // namespace sheet
