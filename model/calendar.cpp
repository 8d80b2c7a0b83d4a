#include "model/calendar.h"

#include <cstdint>

namespace {

constexpr std::array<std::int32_t, 13> kMonthLength{0,  31, 28, 31, 30, 31, 30,
                                                    31, 31, 30, 31, 30, 31};
constexpr std::array<std::int32_t, 13> kDoomsdayCommon{0, 31, 28, 7, 4, 9, 6, 11, 8, 5, 10, 7, 12};
constexpr std::array<std::int32_t, 13> kDoomsdayLeap{0, 32, 29, 7, 4, 9, 6, 11, 8, 5, 10, 7, 12};
// Doomsday weekday of a century, by the century's year number modulo 400, in hundreds.
constexpr std::array<std::int32_t, 4> kCenturyAnchor{2, 0, 5, 3};

bool ValidMonth(std::int32_t month) {
    return month >= 1 && month <= 12;
}

// Floor division and the matching non-negative remainder, so that negative years behave like
// positive ones instead of truncating toward zero.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}
constexpr std::int64_t FloorMod(std::int64_t a, std::int64_t b) {
    return a - FloorDiv(a, b) * b;
}

bool IsLeap(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Leap days from year 1 up to and including the year (negative for years before 1).
std::int64_t LeapDaysThrough(std::int64_t year) {
    return FloorDiv(year, 4) - FloorDiv(year, 100) + FloorDiv(year, 400);
}

// DayNumber(1, 1, year), for any 64-bit year.
std::int64_t FirstDayOfYear(std::int64_t year) {
    return 365 * year + LeapDaysThrough(year - 1) + 1;
}

}  // namespace

std::int64_t DayNumber(std::int32_t day, std::int32_t month, std::int32_t year) {
    const std::int64_t y = static_cast<std::int64_t>(year) + FloorDiv(std::int64_t{month} - 1, 12);
    const auto m = static_cast<std::size_t>(FloorMod(std::int64_t{month} - 1, 12) + 1);
    // Leap days up to and including year y, less this year's own when the date lies before
    // its 29 February.
    std::int64_t leapDays = LeapDaysThrough(y);
    if (m <= 2 && IsLeap(y)) {
        --leapDays;
    }
    return 365 * y + leapDays + DaysBeforeMonth[m] + day;
}

bool DateOfDayNumber(std::int64_t number, std::int32_t& day, std::int32_t& month,
                     std::int32_t& year) {
    // Beyond these no year fits 32 bits, and the estimate below cannot overflow.
    if (number < FirstDayOfYear(INT32_MIN) ||
        number >= FirstDayOfYear(std::int64_t{INT32_MAX} + 1)) {
        return false;
    }
    // 400 years have 146,097 days; the estimate is off by at most a year either way.
    std::int64_t y = FloorDiv(number * 400, 146097);
    while (FirstDayOfYear(y + 1) <= number) {
        ++y;
    }
    while (FirstDayOfYear(y) > number) {
        --y;
    }
    const auto y32 = static_cast<std::int32_t>(y);
    std::int64_t rest = number - FirstDayOfYear(y);
    std::int32_t m = 1;
    while (rest >= MonthLength(m, y32)) {
        rest -= MonthLength(m, y32);
        ++m;
    }
    day = static_cast<std::int32_t>(rest + 1);
    month = m;
    year = y32;
    return true;
}

bool IsLeapYear(std::int32_t year) {
    return IsLeap(year);
}

std::int32_t DoomsdayOfMonth(std::int32_t month, std::int32_t year) {
    if (!ValidMonth(month)) {
        return -1;
    }
    const auto m = static_cast<std::size_t>(month);
    return IsLeapYear(year) ? kDoomsdayLeap[m] : kDoomsdayCommon[m];
}

std::int32_t WeekdayOf(std::int32_t day, std::int32_t month, std::int32_t year) {
    const std::int64_t d = DoomsdayOfMonth(month, year);
    if (d < 0) {
        return -1;
    }
    const std::int64_t century = year - FloorMod(year, 100);
    const std::int64_t anchor =
        kCenturyAnchor[static_cast<std::size_t>(FloorMod(century, 400) / 100)];
    std::int64_t k = day;
    if (d > k) {
        // Forward by whole weeks to just after the doomsday: same weekday.
        k = d - (d - k) % 7 + 7;
    }
    const std::int64_t y = year - century;
    const std::int64_t w = (y / 4 + y + anchor) % 7;
    return static_cast<std::int32_t>((w + (k - d) % 7) % 7);
}

std::int32_t MonthLength(std::int32_t month, std::int32_t year) {
    if (!ValidMonth(month)) {
        return 0;
    }
    if (month == 2 && IsLeapYear(year)) {
        return 29;
    }
    return kMonthLength[static_cast<std::size_t>(month)];
}
