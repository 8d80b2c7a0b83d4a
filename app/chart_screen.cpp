// The chart screen: background, chart date, exit icon, then for each person a chart (when
// shown) and a row strip with label, compatibility, toggle and birth date.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "app/layout.h"
#include "app/pixel_buffer.h"
#include "app/rhythm_app.h"
#include "app/short_text.h"
#include "model/biorhythm.h"
#include "model/calendar.h"

namespace {

// The position here is also the index into kCurveColors, startDays, percent and a person's curve
// traces, so all of them must keep this order. It is the drawing order too.
constexpr Cycle kCycles[3] = {Cycle::Physical, Cycle::Emotional, Cycle::Mental};
constexpr WORD kCurveColors[3] = {layout::kPhysicalColor, layout::kEmotionalColor,
                                  layout::kMentalColor};
// Entry 0 is the chart date, which has no strip, so its label is not drawn.
constexpr const WCHAR* kPersonLabels[CRhythmApp::kEntries] = {L"", L"master", L"slave 1",
                                                              L"slave 2"};

// Out-of-range coordinates stop at the LONG limits instead of wrapping to the other side of the
// screen.
LONG ToLong(std::int64_t value) {
    return static_cast<LONG>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

RECT Rect(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    return RECT{ToLong(left), ToLong(top), ToLong(right), ToLong(bottom)};
}

}  // namespace

HRESULT CRhythmApp::DrawChartScreen(CGapiSurface& backBuffer) {
    using namespace layout;
    const std::int64_t h = SmallFont.GetHeight();
    backBuffer.BltFast(0, 0, &BackgroundSurface, nullptr, GDBLTFAST_KEYSRC, nullptr);
    backBuffer.DrawTextW(kRightEdgeX, ToLong(kScreenHeight - h),
                         DateText(Day[0], Month[0], Year[0]).Text(), &SmallFont, GDDRAWTEXT_RIGHT,
                         nullptr, nullptr);
    backBuffer.BltFast(kExitIconX, kExitIconY, &IconSurface, &ExitIconSrcRect, GDBLTFAST_KEYSRC,
                       nullptr);
    DateRowRect[0] = kChartDateRow;

    int shownCount = 0;
    for (int p = 1; p <= kPersons; ++p) {
        shownCount += Shown[p] == 1 ? 1 : 0;
    }
    // A font whose height leaves no room for three strips and the icons (one that failed to
    // load has height 0) gets the strips only, no charts.
    const bool chartsFit = h >= kMinLineHeight && kPersons * h < kChartAreaBottom;
    // The strips take their height first and the shown charts share the rest: with h = 16 and two
    // charts, (300 - 48) / 2 = 126 rows each. The test on shownCount also keeps the division from
    // a zero divisor.
    const std::int64_t chartHeight =
        chartsFit && shownCount > 0 ? (kChartAreaBottom - kPersons * h) / shownCount : 0;

    std::int64_t daysLived[kEntries] = {};
    // y is the top of the latest strip, so it starts one strip above the screen. With h = 16 and
    // only person 1 shown, the chart covers rows 0 to 251 and the strips start at 252, 268 and
    // 284, ending at 300.
    std::int64_t y = -h;
    for (int p = 1; p <= kPersons; ++p) {
        daysLived[p] = DaysLived(Day[0], Month[0], Year[0], Day[p], Month[p], Year[p]);
        const std::int64_t startDays[3] = {CycleStartDay(Day[0], daysLived[p], kCycles[0]),
                                           CycleStartDay(Day[0], daysLived[p], kCycles[1]),
                                           CycleStartDay(Day[0], daysLived[p], kCycles[2])};
        // The same test as in the count above, so the charts drawn match the number the height was
        // divided by.
        const bool shown = Shown[p] == 1;
        const bool chartDrawn = shown && chartsFit;
        if (chartDrawn) {
            const std::int64_t top = y + h;
            const std::int64_t bottom = top + chartHeight;
            y = bottom;
            const HRESULT rc = DrawChart(backBuffer, p, ToLong(top), ToLong(bottom), startDays);
            // DrawFrame marks its kept frame invalid before drawing, so after this early return
            // the next frame draws again.
            if (rc < 0) {
                return rc;
            }
        } else {
            y += h;
        }
        const LONG row = ToLong(y);
        const RECT strip = Rect(0, y, kScreenWidth, y + h);
        backBuffer.FillRect(&strip, kRowStripColor, 0, nullptr);
        backBuffer.DrawTextW(kLabelX, row, kPersonLabels[p], &SmallFont, GDDRAWTEXT_LEFT, nullptr,
                             nullptr);
        if (p >= 2) {
            // Person 1 is the reference for the others, and the loop has already filled
            // daysLived[1] when p reaches 2. The difference is taken without sign, so it does not
            // matter who is older.
            const std::int64_t diff = daysLived[p] >= daysLived[1] ? daysLived[p] - daysLived[1]
                                                                   : daysLived[1] - daysLived[p];
            const LONG percent[3] = {CompatibilityPercent(diff, kCycles[0]),
                                     CompatibilityPercent(diff, kCycles[1]),
                                     CompatibilityPercent(diff, kCycles[2])};
            backBuffer.DrawTextW(kCompatibilityX, row,
                                 CompatibilityText(percent[0], percent[1], percent[2]).Text(),
                                 &SmallFont, GDDRAWTEXT_LEFT, nullptr, nullptr);
            if (chartDrawn) {
                const LONG average = CompatibilityAverage(percent[0], percent[1], percent[2]);
                // The average goes on the text line just above the strip. Without a chart that
                // line would be the previous person's strip, hence the test on chartDrawn.
                backBuffer.DrawTextW(kRightEdgeX, ToLong(y - h), PercentText(average).Text(),
                                     &SmallFont, GDDRAWTEXT_RIGHT, nullptr, nullptr);
            }
        }
        // These follow the layout just drawn, and TapChartScreen tests taps against them. Toggle p
        // - 1 belongs to person p; the tap code adds the one back.
        DateRowRect[p] = Rect(kRowLeft, y, kScreenWidth, y + h);
        ToggleRect[p - 1] = Rect(0, y, kRowLeft, y + h);
        // Centres the icon in the strip: h = 16 puts it (16 - 11) / 2 = 2 rows down.
        backBuffer.BltFast(kToggleIconX, ToLong(y + (h - kIconSide) / 2), &IconSurface,
                           shown ? &MinusIconSrcRect : &PlusIconSrcRect, GDBLTFAST_KEYSRC, nullptr);
        backBuffer.DrawTextW(kRightEdgeX, row, DateText(Day[p], Month[p], Year[p]).Text(),
                             &SmallFont, GDDRAWTEXT_RIGHT, nullptr, nullptr);
    }
    return S_OK;
}

HRESULT CRhythmApp::DrawChart(CGapiSurface& backBuffer, int person, LONG top, LONG bottom,
                              const std::int64_t (&startDays)[3]) {
    using namespace layout;
    // Day 1 gives 7 + 8 = 15, which is kChartLeftX, so the marker covers exactly the day's seven
    // columns.
    const std::int64_t markerLeft = std::int64_t{ColumnsPerDay} * Day[0] + kDayMarkerOffsetX;
    const RECT marker = Rect(markerLeft, top, markerLeft + ColumnsPerDay, bottom);
    // Filled before the buffer is fetched, so the dots, the middle line and the curves land on top
    // of it.
    backBuffer.FillRect(&marker, kDayMarkerColor, 0, nullptr);

    GDBUFFERDESC description{};
    const HRESULT rc = backBuffer.GetBuffer(&description);
    if (rc < 0) {
        return rc;
    }
    PixelBuffer pixels(description);
    // An odd height rounds down. With an even one, mid + half equals bottom: rows 0 to 251 give
    // 126 + 126 = 252, the strip's first row, which the caller fills after the chart.
    const LONG half = (bottom - top) / 2;
    const LONG mid = top + half;
    // A month outside 1 to 12 has no days, so no columns.
    const std::int64_t days = MonthLength(Month[0], Year[0]);
    // The extra column closes the last day: 31 days give 218 columns, x 15 to 232, and the grid
    // loop's last dotted line falls on column 217.
    const std::int64_t columns = days > 0 ? ColumnsPerDay * days + 1 : 0;
    // Each column holds, later ones winning: grid dots, the middle line, physical, emotional,
    // mental. No write reaches another column, so each element is drawn for all columns at
    // once, along the rows the buffer keeps together.
    for (std::int64_t column = 0; column < columns; column += ColumnsPerDay) {
        pixels.DottedRun(kChartLeftX + column, top, bottom, kGridDotColor);
    }
    pixels.HorizontalRun(kChartLeftX, kChartLeftX + columns, mid, kMiddleLineColor);
    for (int c = 0; c < 3; ++c) {
        // Each person and cycle has its own trace, so one curve's change leaves the other kept
        // offsets usable. The row cache is shared by all of them.
        m_curveTraces[person - 1][c].Draw(pixels, m_curveRows, startDays[c], kCycles[c], mid, half,
                                          columns, kCurveColors[c]);
    }
    backBuffer.ReleaseBuffer();
    return S_OK;
}
