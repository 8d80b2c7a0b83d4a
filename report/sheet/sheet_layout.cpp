#include "report/sheet/sheet_layout.h"

namespace sheet {

namespace {

constexpr double kMargin = 36;  // half an inch
constexpr double kHeader = 64;  // title, the date and the legend
constexpr double kFooter = 16;  // the page number
constexpr double kPanelGap = 12;
constexpr double kNameLine = 20;    // name, birth date, days lived above the chart
constexpr double kBelowChart = 58;  // day numbers, the values, the compatibility
constexpr double kChartInset = 6;   // the curves' room above +100% and below -100%

}  // namespace

PaperSize PaperOf(Paper paper) {
    // ISO 216 in millimetres, US Letter in inches.
    if (paper == Paper::Letter) {
        return {8.5 * 72, 11 * 72};
    }
    return {210 / 25.4 * 72, 297 / 25.4 * 72};
}

PanelLayout PanelAt(const PaperSize& paper, int slot) {
    const double top = kMargin + kHeader;
    const double each = (paper.height - top - kMargin - kFooter) / kPanelsPerPage;
    PanelLayout layout;
    layout.panel = {kMargin, top + each * slot, paper.width - 2 * kMargin, each - kPanelGap};
    layout.chart = {layout.panel.left, layout.panel.top + kNameLine, layout.panel.width,
                    layout.panel.height - kNameLine - kBelowChart};
    layout.middle = layout.chart.top + layout.chart.height / 2;
    layout.half = layout.chart.height / 2 - kChartInset;
    return layout;
}

SheetRange RangeOf(const CivilDate& date, std::int32_t days) {
    SheetRange range;
    if (days > 0) {
        range.first = date;
        range.days = days;
        range.dateIndex = 0;
    } else {
        range.first = CivilDate{date.year, date.month, 1};
        range.days = DaysInMonth(date.month, date.year);
        range.dateIndex = date.day - 1;
    }
    return range;
}

}  // namespace sheet
