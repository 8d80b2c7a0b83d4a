// The date picker over the chart screen: the panel, the month and year of the entry being
// edited, its days in a grid of weeks from Sunday, and the ring around its day.
#include "app/layout.h"
#include "app/rhythm_app.h"
#include "app/short_text.h"
#include "model/calendar.h"

namespace {

constexpr const WCHAR* kMonthNames[12] = {L"january",   L"february", L"march",    L"april",
                                          L"may",       L"june",     L"july",     L"august",
                                          L"september", L"october",  L"november", L"december"};

}  // namespace

void CRhythmApp::DrawDatePicker(CGapiSurface& backBuffer) {
    using namespace layout;
    const int e = EditIndex;
    const LONG month = Month[e];
    const LONG year = Year[e];
    backBuffer.BltFast(kPanelX, kPanelY, &PickerSurface, &PanelSrcRect, GDBLTFAST_KEYSRC, nullptr);
    // A month outside 1 to 12 (from a hand-edited store) has no name and no days.
    if (month >= 1 && month <= 12) {
        backBuffer.DrawTextW(kMonthNameX, kPickerTitleY, kMonthNames[month - 1], &LargeFont,
                             GDDRAWTEXT_CENTER, nullptr, nullptr);
    }
    backBuffer.DrawTextW(kYearX, kPickerTitleY, NumberText(year).Text(), &LargeFont,
                         GDDRAWTEXT_CENTER, nullptr, nullptr);

    const LONG days = MonthLength(month, year);
    LONG col = WeekdayOf(1, month, year);
    LONG row = 0;
    for (LONG k = 1; k <= days; ++k) {
        const LONG left = kDayCellSide * col;
        const LONG top = kDayCellSide * row;
        backBuffer.DrawTextW(left + kDayNumberX, top + kDayNumberY, NumberText(k).Text(),
                             &LargeFont, GDDRAWTEXT_CENTER, nullptr, nullptr);
        DayCellRect[k - 1] =
            RECT{left + kDayCellLeft, top + kDayCellTop, left + kDayCellLeft + kDayCellSide,
                 top + kDayCellTop + kDayCellSide};
        if (k == Day[e]) {
            // After the number: the ring's key-coloured inside leaves it visible.
            backBuffer.BltFast(left + kMarkerX, top + kMarkerY, &PickerSurface, &MarkerSrcRect,
                               GDBLTFAST_KEYSRC, nullptr);
        }
        if (++col == kDayGridColumns) {
            col = 0;
            // The sixth week's days go to the first row, which the first days leave free.
            if (++row == kDayGridRows) {
                row = 0;
            }
        }
    }
}
