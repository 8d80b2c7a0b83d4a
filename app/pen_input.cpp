// OnPenDown: the exit icon, then either the chart screen's rows, toggles and days, or every
// control of the open picker.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "app/layout.h"
#include "app/rhythm_app.h"
#include "model/biorhythm.h"
#include "model/calendar.h"

HRESULT CRhythmApp::OnPenDown(LONG x, LONG y) {
    std::lock_guard<std::mutex> lock(m_chartStateLock);
    if (ExitPending.load()) {
        return S_OK;
    }
    const POINT point{x, y};
    if (PtInRect(&ExitIconRect, point)) {
        ExitPending.store(true);
        return S_OK;
    }
    if (EditIndex == -1) {
        TapChartScreen(x, y);
    } else {
        TapDatePicker(x, y);
    }
    return S_OK;
}

void CRhythmApp::TapChartScreen(LONG x, LONG y) {
    const POINT point{x, y};
    for (int i = 0; i < kEntries; ++i) {
        if (PtInRect(&DateRowRect[i], point)) {
            EditIndex = i;
            return;
        }
    }
    for (int i = 0; i < kEntries - 1; ++i) {
        if (PtInRect(&ToggleRect[i], point)) {
            Shown[i + 1] = Shown[i + 1] == 0 ? 1 : 0;
            return;
        }
    }
    if (y < layout::kChartAreaBottom) {
        // Truncation toward zero folds x 9 to 14 into day 1.
        const std::int64_t day = (std::int64_t{x} - layout::kChartLeftX) / ColumnsPerDay + 1;
        if (day >= 1 && day <= MonthLength(Month[0], Year[0])) {
            Day[0] = static_cast<LONG>(day);
        }
    }
}

void CRhythmApp::TapDatePicker(LONG x, LONG y) {
    const POINT point{x, y};
    const int e = EditIndex;
    // Every test runs on the same point and acts on entry e; the days are those of the month
    // shown when the tap came.
    const LONG days = MonthLength(Month[e], Year[e]);
    for (LONG d = 1; d <= days; ++d) {
        if (PtInRect(&DayCellRect[d - 1], point)) {
            Day[e] = d;
        }
    }
    if (PtInRect(&MonthPrevRect, point)) {
        Month[e] = Month[e] <= 1 ? 12 : Month[e] - 1;
    }
    if (PtInRect(&MonthNextRect, point)) {
        Month[e] = Month[e] >= 12 ? 1 : Month[e] + 1;
    }
    if (PtInRect(&YearPrevRect, point)) {
        Year[e] = static_cast<LONG>(std::max<std::int64_t>(std::int64_t{Year[e]} - 1, 0));
    }
    if (PtInRect(&YearNextRect, point)) {
        Year[e] = static_cast<LONG>(std::min<std::int64_t>(std::int64_t{Year[e]} + 1, INT_MAX));
    }
    if (PtInRect(&OkButtonRect, point)) {
        EditIndex = -1;
    }
    if (PtInRect(&NowButtonRect, point)) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        Day[e] = now.wDay;
        Month[e] = now.wMonth;
        Year[e] = now.wYear;
    }
}
