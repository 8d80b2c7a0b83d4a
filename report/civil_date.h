// A real calendar date as the report counts and prints it.
#pragma once

#include <cstdint>
#include <string>

// A day within its month, the month 1 to 12, by the Gregorian rule in every year. The year is
// 64-bit so that a table starting late in year 2147483647 runs on past it.
struct CivilDate {
    std::int64_t year = 0;
    std::int32_t month = 1;
    std::int32_t day = 1;

    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Days in the month of that year, 29 for a leap February; 0 for a month outside 1 to 12.
std::int32_t DaysInMonth(std::int32_t month, std::int64_t year);

// The date `days` (0 or more) days later, counted in the model's day numbers.
CivilDate AddDays(CivilDate date, std::int64_t days);

// "January" to "December"; empty for a month outside 1 to 12.
const char* MonthName(std::int32_t month);

// Day first, as the chart writes it: "26/7/1975".
std::string DateText(std::int64_t day, std::int64_t month, std::int64_t year);
std::string DateText(const CivilDate& date);
