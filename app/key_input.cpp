// OnKeyPress: the arrows and page keys step the chart date, Home takes today's date, Escape
// and Enter close the picker, Ctrl+Q and Ctrl+W end the program as the exit icon does, Ctrl+S
// saves the screen as a picture (with the picker too, as it is shown).
#include <algorithm>
#include <climits>
#include <cstdint>

#include "app/chart_picture.h"
#include "app/rhythm_app.h"
#include "model/calendar.h"

namespace {

// The years the picker's year arrows keep to: 0 up to the largest.
const std::int64_t kFirstDay = DayNumber(1, 1, 0);
const std::int64_t kLastDay = DayNumber(31, 12, INT_MAX);
constexpr std::int64_t kLastMonth = std::int64_t{INT_MAX} * 12 + 11;  // December, largest year

// From the day the date counts as: a day past its month's end or a month outside 1 to 12
// counts on as DayNumber counts it (31 February 2003 is 3 March), so the result is a real day.
void StepDay(LONG& day, LONG& month, LONG& year, int days) {
    const std::int64_t number = std::clamp(DayNumber(day, month, year) + days, kFirstDay, kLastDay);
    DateOfDayNumber(number, day, month, year);
}

// From the month the chart shows (a month outside 1 to 12 counted into the neighbouring years,
// as DayNumber counts it), the day kept within the new month's length.
void StepMonth(LONG& day, LONG& month, LONG& year, int months) {
    const std::int64_t index = std::clamp(
        std::int64_t{year} * 12 + (std::int64_t{month} - 1) + months, std::int64_t{0}, kLastMonth);
    year = static_cast<LONG>(index / 12);
    month = static_cast<LONG>(index % 12 + 1);
    day = std::clamp<LONG>(day, 1, MonthLength(month, year));
}

}  // namespace

HRESULT CRhythmApp::OnKeyPress(DWORD virtualKey, const _GDKEYLIST& /*keyList*/) {
    // The key list stays empty while the input is closed (until a hide and come-back); the
    // thread's key state says whether Control was down when this key went down.
    const bool control = GetKeyState(VK_CONTROL) < 0;
    if (control && virtualKey == 'S') {
        LONG day = 0;
        LONG month = 0;
        LONG year = 0;
        {
            std::lock_guard<std::mutex> lock(m_chartStateLock);
            if (ExitPending.load()) {
                return S_OK;
            }
            day = Day[0];
            month = Month[0];
            year = Year[0];
        }
        // Outside the lock: frames go on being drawn while the file is written.
        SaveChartPicture(day, month, year);
        return S_OK;
    }
    std::lock_guard<std::mutex> lock(m_chartStateLock);
    if (ExitPending.load()) {
        return S_OK;
    }
    if (control && (virtualKey == 'Q' || virtualKey == 'W')) {
        ExitPending.store(true);
        return S_OK;
    }
    if (EditIndex != -1) {
        if (virtualKey == VK_ESCAPE || virtualKey == VK_RETURN) {
            EditIndex = -1;
        }
        return S_OK;
    }
    switch (virtualKey) {
        case VK_LEFT:
            StepDay(Day[0], Month[0], Year[0], -1);
            break;
        case VK_RIGHT:
            StepDay(Day[0], Month[0], Year[0], 1);
            break;
        case VK_PRIOR:
            StepMonth(Day[0], Month[0], Year[0], -1);
            break;
        case VK_NEXT:
            StepMonth(Day[0], Month[0], Year[0], 1);
            break;
        case VK_HOME: {
            SYSTEMTIME now{};
            GetLocalTime(&now);
            Day[0] = now.wDay;
            Month[0] = now.wMonth;
            Year[0] = now.wYear;
            break;
        }
        default:
            break;
    }
    return S_OK;
}
