// Calendar arithmetic: day counts, leap years, weekdays and month lengths.
//
// Dates are day, month (1 to 12), year, in that order. A day past the end of its month counts
// on into the next month. Every value may come from a hand-edited settings store, so any
// 32-bit argument is safe: day counts are 64-bit, a month outside 1 to 12 indexes no table.
#pragma once

#include <array>
#include <cstdint>

// Days of the months before each month in a common year; index 0 is unused.
inline constexpr std::array<std::int32_t, 13> DaysBeforeMonth{0,   0,   31,  59,  90,  120, 151,
                                                              181, 212, 243, 273, 304, 334};

// A day count; only the difference of two counts means anything. Consecutive days differ by
// exactly 1 in every year. A month outside 1 to 12 rolls over into the neighbouring years
// (month 13 is January of the next year, month 0 December of the year before).
std::int64_t DayNumber(std::int32_t day, std::int32_t month, std::int32_t year);

// The date a day count falls on, the inverse of DayNumber for real dates: day 1 to the month's
// length, month 1 to 12. False, with nothing written, when its year does not fit 32 bits.
bool DateOfDayNumber(std::int64_t number, std::int32_t& day, std::int32_t& month,
                     std::int32_t& year);

// Gregorian rule, proleptic for every year (year 0 is a leap year).
bool IsLeapYear(std::int32_t year);

// A day of the month that falls on the year's doomsday weekday; -1 for a month outside 1..12.
std::int32_t DoomsdayOfMonth(std::int32_t month, std::int32_t year);

// Weekday of the date, 0 = Sunday to 6 = Saturday; -1 for a month outside 1 to 12.
std::int32_t WeekdayOf(std::int32_t day, std::int32_t month, std::int32_t year);

// Days in the month: February has 29 in a leap year. 0 for a month outside 1 to 12, a month
// in which no day is valid.
std::int32_t MonthLength(std::int32_t month, std::int32_t year);
