#include "report/civil_date.h"

#include <array>

#include "model/calendar.h"

namespace {

// Leap years repeat every 400 years, so a date counts as the same day of its year within them,
// one the model can take, and the whole 400 years are carried beside it.
constexpr std::int64_t kYearsInCycle = 400;
constexpr std::int64_t kDaysInCycle = 146097;

std::int64_t CycleStart(std::int64_t year) {
    const std::int64_t rest = year % kYearsInCycle;
    return year - (rest < 0 ? rest + kYearsInCycle : rest);
}

constexpr std::array<const char*, 12> kMonthNames{"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};

}  // namespace

std::int32_t DaysInMonth(std::int32_t month, std::int64_t year) {
    return MonthLength(month, static_cast<std::int32_t>(year - CycleStart(year)));
}

CivilDate AddDays(CivilDate date, std::int64_t days) {
    const std::int64_t start = CycleStart(date.year);
    const std::int64_t number =
        DayNumber(date.day, date.month, static_cast<std::int32_t>(date.year - start)) +
        days % kDaysInCycle;
    // Within a few hundred years of year 0: always a 32-bit year.
    std::int32_t day = 1;
    std::int32_t month = 1;
    std::int32_t year = 0;
    DateOfDayNumber(number, day, month, year);
    return CivilDate{start + kYearsInCycle * (days / kDaysInCycle) + year, month, day};
}

const char* MonthName(std::int32_t month) {
    return month >= 1 && month <= 12 ? kMonthNames[static_cast<std::size_t>(month - 1)] : "";
}

std::string DateText(std::int64_t day, std::int64_t month, std::int64_t year) {
    return std::to_string(day) + "/" + std::to_string(month) + "/" + std::to_string(year);
}

std::string DateText(const CivilDate& date) {
    return DateText(date.day, date.month, date.year);
}
