#include "report/civil_date.h"

#include "model/calendar.h"

std::int32_t DaysInMonth(std::int32_t month, std::int64_t year) {
    // Leap years repeat every 400 years, so any year maps onto one the model can take.
    std::int64_t inCycle = year % 400;
    if (inCycle < 0) {
        inCycle += 400;
    }
    return MonthLength(month, static_cast<std::int32_t>(inCycle));
}

CivilDate AddDays(CivilDate date, std::int64_t days) {
    // Whole months at a time: a table of ten years takes a hundred and twenty steps.
    while (days > 0) {
        const std::int64_t left = DaysInMonth(date.month, date.year) - date.day;
        if (days <= left) {
            date.day += static_cast<std::int32_t>(days);
            break;
        }
        days -= left + 1;
        date.day = 1;
        if (date.month == 12) {
            date.month = 1;
            ++date.year;
        } else {
            ++date.month;
        }
    }
    return date;
}

std::string DateText(std::int64_t day, std::int64_t month, std::int64_t year) {
    return std::to_string(day) + "/" + std::to_string(month) + "/" + std::to_string(year);
}

std::string DateText(const CivilDate& date) {
    return DateText(date.day, date.month, date.year);
}
