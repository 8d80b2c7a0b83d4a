// The cycles worked out apart from the program: std::chrono's calendar and the sine's sign.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "report/civil_date.h"

namespace report_test {

inline std::chrono::sys_days Chrono(int d, int m, int y) {
    using namespace std::chrono;
    return sys_days{
        year_month_day{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}}};
}

inline CivilDate Civil(std::chrono::sys_days when) {
    const std::chrono::year_month_day ymd{when};
    return CivilDate{static_cast<int>(ymd.year()), static_cast<std::int32_t>(unsigned(ymd.month())),
                     static_cast<std::int32_t>(unsigned(ymd.day()))};
}

// The sign of sin(2 pi r / period), exactly: 0 on the middle line.
inline int Side(std::int64_t r, std::int64_t period) {
    r = ((r % period) + period) % period;
    if (r == 0 || 2 * r == period) {
        return 0;
    }
    return 2 * r < period ? 1 : -1;
}

// Critical: on the line at the end of the day, or on the other side of it than at the end of
// the day before.
inline bool Critical(std::int64_t daysLived, std::int64_t period) {
    const int now = Side(daysLived, period);
    const int before = Side(daysLived - 1, period);
    return now == 0 || (before != 0 && before != now);
}

inline double Value(std::int64_t daysLived, std::int64_t period) {
    const auto r = static_cast<double>(((daysLived % period) + period) % period);
    return std::sin(2.0 * std::numbers::pi * r / static_cast<double>(period));
}

}  // namespace report_test
