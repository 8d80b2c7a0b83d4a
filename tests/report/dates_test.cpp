// Command-line dates are read strictly, and the report's dates run on day by day.
#include <gtest/gtest.h>

#include <string>

#include "report/civil_date.h"
#include "report/command_date.h"

namespace {

// Table of texts with the date they must give, or none. A sign is taken on the year only, the year
// must fit 32 bits, and year 0 counts as a leap year.
TEST(CommandDate, TakesRealDatesOnly) {
    struct Case {
        const char* text;
        bool valid;
        CivilDate date;
    };
    const Case cases[] = {
        {"26/7/1975", true, {1975, 7, 26}},
        {"01/02/+2000", true, {2000, 2, 1}},
        {"29/2/2000", true, {2000, 2, 29}},
        {"29/2/2024", true, {2024, 2, 29}},
        {"31/12/-1", true, {-1, 12, 31}},
        {"29/2/0", true, {0, 2, 29}},
        {"1/1/2147483647", true, {2147483647, 1, 1}},
        {"1/1/-2147483648", true, {-2147483648, 1, 1}},
        {"29/2/1900", false, {}},
        {"29/2/2100", false, {}},
        {"31/4/2000", false, {}},
        {"0/1/2000", false, {}},
        {"1/0/2000", false, {}},
        {"1/13/2000", false, {}},
        {"1/1/2147483648", false, {}},
        {"99999999999999999999/1/2000", false, {}},
        {"1/99999999999999999999/2000", false, {}},
        {"+1/1/2000", false, {}},
        {"1/-1/2000", false, {}},
        {" 1/1/2000", false, {}},
        {"1/1/2000 ", false, {}},
        {"1//2000", false, {}},
        {"1/1/", false, {}},
        {"1/1/-", false, {}},
        {"1/1/--5", false, {}},
        {"1/1/2000/1", false, {}},
        {"1-1-2000", false, {}},
        {"1/1/2e3", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // No valid case is 7/7/7, so a date left untouched can be told from one that was written.
        CivilDate date{7, 7, 7};
        const std::string why = ParseCommandDate(c.text, date);
        EXPECT_EQ(why.empty(), c.valid) << c.text << ": " << why;
        if (c.valid) {
            EXPECT_EQ(date, c.date) << c.text;
        } else {
            EXPECT_EQ(date, (CivilDate{7, 7, 7})) << c.text << " must leave the date alone";
            EXPECT_NE(why.find(std::string("\"") + c.text + "\""), std::string::npos)
                << "the reason quotes the text: " << why;
        }
    }
}

TEST(CivilDate, AddsDaysAcrossMonthsYearsAndLeapDays) {
    struct Case {
        CivilDate from;
        std::int64_t days;
        CivilDate to;
    };
    // Ten years from 14/3/2025 take 3652 days with the leap days of 2028 and 2032, so 3660 ends
    // eight days later, on the 22nd. The last two cases carry the year past the 32-bit limit, so
    // CivilDate's year has to be wider than that.
    const Case cases[] = {
        {{2025, 3, 14}, 0, {2025, 3, 14}},
        {{2025, 1, 31}, 1, {2025, 2, 1}},
        {{2024, 2, 28}, 1, {2024, 2, 29}},
        {{2023, 2, 28}, 1, {2023, 3, 1}},
        {{1900, 2, 28}, 1, {1900, 3, 1}},
        {{1999, 12, 31}, 1, {2000, 1, 1}},
        {{2000, 1, 1}, 366, {2001, 1, 1}},
        {{2025, 3, 14}, 3660, {2035, 3, 22}},
        {{-1, 12, 31}, 60, {0, 2, 29}},
        {{2147483647, 12, 31}, 1, {2147483648, 1, 1}},
        {{2147483647, 12, 1}, 3660 + 32, {2147483658, 1, 9}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AddDays(c.from, c.days), c.to) << DateText(c.from) << " + " << c.days;
    }
    // Leap years follow the same rule beyond 32 bits and below zero: 2147483648 divides by 4 but
    // not by 100, -100 by 100 but not by 400, and -400 by 400. A month outside the year has 0
    // days.
    EXPECT_EQ(DaysInMonth(2, 2147483648), 29);
    EXPECT_EQ(DaysInMonth(2, -100), 28);
    EXPECT_EQ(DaysInMonth(2, -400), 29);
    EXPECT_EQ(DaysInMonth(13, 2000), 0);
    // DateText prints day, month and year as given, without checking that they form a date.
    EXPECT_EQ(DateText(-2147483648, 20, 2147483647), "-2147483648/20/2147483647");
}

}  // namespace
