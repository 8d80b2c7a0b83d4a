/*
 * Checks the calendar arithmetic: a date becomes a running day number, and that number becomes a
 * date again, with weekdays, month lengths and leap years beside it. Fixed dates pin the absolute
 * count, and a sweep against std::chrono checks the differences between days. Day counting accepts
 * days and months outside their usual range and carries them over, while the functions that look
 * up a month refuse one outside 1 to 12.
 */
#include "model/calendar.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

namespace chr = std::chrono;

// The count is 0 on 1 January of year 0. For 1 January 2000 it is 2000 * 365 plus the 485 leap
// days of years 0 to 1999, which makes 730485.
TEST(DayNumber, KnownCounts) {
    EXPECT_EQ(DayNumber(26, 7, 1975), 721560);
    EXPECT_EQ(DayNumber(31, 12, 1999), 730484);
    EXPECT_EQ(DayNumber(1, 1, 2000), 730485);
    EXPECT_EQ(DayNumber(15, 6, 2004) - DayNumber(26, 7, 1975), 10552);
}

TEST(DayNumber, ConsecutiveDaysDifferByOneAcrossLeapYearBoundaries) {
    EXPECT_EQ(DayNumber(1, 1, 2000) - DayNumber(31, 12, 1999), 1);
    EXPECT_EQ(DayNumber(1, 1, 2004) - DayNumber(31, 12, 2003), 1);
    EXPECT_EQ(DayNumber(1, 2, 2004) - DayNumber(31, 1, 2004), 1);
    EXPECT_EQ(DayNumber(29, 2, 2004) - DayNumber(28, 2, 2004), 1);
    EXPECT_EQ(DayNumber(1, 3, 2004) - DayNumber(29, 2, 2004), 1);
    EXPECT_EQ(DayNumber(1, 3, 2004) - DayNumber(28, 2, 2004), 2);
}

// The day is simply added to the start of the month: 31 February 2003 is three days past the 28th,
// so 3 March. Day 0 is the last day of the month before.
TEST(DayNumber, DayPastMonthEndCountsOn) {
    EXPECT_EQ(DayNumber(31, 2, 2003), DayNumber(3, 3, 2003));
    EXPECT_EQ(DayNumber(32, 12, 2003), DayNumber(1, 1, 2004));
    EXPECT_EQ(DayNumber(0, 3, 2004), DayNumber(29, 2, 2004));
}

// Month 0 is December of the year before and month -11 its January, so negative months must round
// down to a year, not towards zero.
TEST(DayNumber, MonthOutsideTheYearRollsIntoNeighbouringYears) {
    EXPECT_EQ(DayNumber(1, 13, 2003), DayNumber(1, 1, 2004));
    EXPECT_EQ(DayNumber(1, 0, 2004), DayNumber(1, 12, 2003));
    EXPECT_EQ(DayNumber(1, -11, 2004), DayNumber(1, 1, 2003));
}

// Every day of 2,800 years around the calendar's origin, against the standard library's
// proleptic Gregorian calendar: day differences, weekdays, month lengths, and the date each
// count falls back on.
TEST(Calendar, AgreesWithStandardCalendarOverCenturies) {
    const chr::sys_days first = chr::year{-400} / chr::January / 1;
    const chr::sys_days last = chr::year{2400} / chr::December / 31;
    // Counts are compared relative to this base, so the sweep would miss a shifted origin;
    // KnownCounts catches that.
    const std::int64_t base = DayNumber(1, 1, -400);
    int mismatches = 0;
    // Stops after ten mismatches, since one wrong rule could otherwise report a failure for each
    // of about a million days.
    for (chr::sys_days d = first; d <= last && mismatches < 10; d += chr::days{1}) {
        const chr::year_month_day ymd{d};
        const int day = static_cast<int>(static_cast<unsigned>(ymd.day()));
        const int month = static_cast<int>(static_cast<unsigned>(ymd.month()));
        const int year = static_cast<int>(ymd.year());
        const std::int64_t expectedCount = (d - first).count();
        // c_encoding numbers the days from 0 for Sunday to 6 for Saturday, the numbering WeekdayOf
        // has to share.
        const int expectedWeekday = static_cast<int>(chr::weekday{d}.c_encoding());
        std::int32_t backDay = 0, backMonth = 0, backYear = 0;
        const bool back = DateOfDayNumber(base + expectedCount, backDay, backMonth, backYear);
        if (DayNumber(day, month, year) - base != expectedCount ||
            WeekdayOf(day, month, year) != expectedWeekday || !back || backDay != day ||
            backMonth != month || backYear != year) {
            ADD_FAILURE() << day << "/" << month << "/" << year;
            ++mismatches;
        }
        // Month lengths need checking once a month, so the first day stands for the whole month.
        if (day == 1) {
            const auto length = static_cast<unsigned>(
                chr::year_month_day_last{ymd.year(), chr::month_day_last{ymd.month()}}.day());
            EXPECT_EQ(MonthLength(month, year), static_cast<int>(length)) << month << "/" << year;
        }
    }
}

TEST(DateOfDayNumber, DaysPastTheMonthAndTheEndsOfTheYearRange) {
    struct Case {
        std::int32_t day, month, year;  // counted
        std::int32_t wantDay, wantMonth, wantYear;
    };
    // The wanted date is the normalised one, not the one counted. Year 0 exists here, so the day
    // before 1 January 0 is 31 December -1. The last two rows are the outermost dates a 32-bit
    // year can hold.
    const Case cases[] = {
        {31, 2, 2003, 3, 3, 2003},
        {0, 3, 2004, 29, 2, 2004},
        {1, 13, 2003, 1, 1, 2004},
        {0, 1, 0, 31, 12, -1},
        {31, 12, INT32_MAX, 31, 12, INT32_MAX},
        {1, 1, INT32_MIN, 1, 1, INT32_MIN},
    };
    for (const Case& c : cases) {
        std::int32_t day = 0, month = 0, year = 0;
        ASSERT_TRUE(DateOfDayNumber(DayNumber(c.day, c.month, c.year), day, month, year))
            << c.day << "/" << c.month << "/" << c.year;
        EXPECT_EQ(day, c.wantDay);
        EXPECT_EQ(month, c.wantMonth);
        EXPECT_EQ(year, c.wantYear);
    }
    // Three sevens act as markers: if a refused call wrote to an output, the 777 formed below
    // would normally change.
    std::int32_t day = 7, month = 7, year = 7;
    // Day numbers at these ends are near 780 thousand million in size, so the count must be 64-bit
    // and one day further must be refused, not wrapped to another year.
    EXPECT_FALSE(DateOfDayNumber(DayNumber(31, 12, INT32_MAX) + 1, day, month, year));
    EXPECT_FALSE(DateOfDayNumber(DayNumber(1, 1, INT32_MIN) - 1, day, month, year));
    EXPECT_FALSE(DateOfDayNumber(INT64_MAX, day, month, year));
    EXPECT_FALSE(DateOfDayNumber(INT64_MIN, day, month, year));
    EXPECT_EQ(day * 100 + month * 10 + year, 777) << "nothing written on a refusal";
}

TEST(Calendar, WeekdayOfDayPastMonthEndIsThatOfTheDayItCountsOnTo) {
    // 31/2/2003 is 3 March 2003, a Monday; 0/3/2004 is 29 February 2004, a Sunday.
    EXPECT_EQ(WeekdayOf(31, 2, 2003), 1);
    // January has 31 days, so its 40th day is 9 February.
    EXPECT_EQ(WeekdayOf(40, 1, 2004), WeekdayOf(9, 2, 2004));
}

TEST(Calendar, KnownWeekdays) {
    struct Case {
        int day, month, year, weekday;
    };
    // Weekdays run from 0 for Sunday. The two dates in 1900 straddle a February without a leap
    // day: 59 days on from Monday is Thursday, and a wrong leap day would give Friday.
    const Case cases[] = {
        {1, 1, 2004, 4},  {1, 1, 2000, 6},  {1, 1, 1900, 1},  {1, 3, 1900, 4},
        {29, 2, 2000, 2}, {26, 7, 1975, 6}, {31, 2, 2003, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WeekdayOf(c.day, c.month, c.year), c.weekday)
            << c.day << "/" << c.month << "/" << c.year;
    }
}

TEST(Calendar, LeapYearsAndDoomsdays) {
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2004));
    EXPECT_FALSE(IsLeapYear(2100));
    // The doomsday is a day of the month that falls on the weekday shared by all the year's
    // doomsdays. It may lie past the month's end: 32 January 2004 is 1 February, a Sunday like 29
    // February 2004.
    EXPECT_EQ(DoomsdayOfMonth(1, 2004), 32);
    EXPECT_EQ(DoomsdayOfMonth(1, 2003), 31);
    EXPECT_EQ(DoomsdayOfMonth(2, 1900), 28);
    EXPECT_EQ(DoomsdayOfMonth(2, 2000), 29);
}

// The refusal value differs: weekdays need -1 because 0 is Sunday, while a length of 0 cannot be
// mistaken for a real month.
TEST(Calendar, MonthOutsideOneToTwelveIsRefused) {
    for (int month : {0, 13, -1, 100}) {
        EXPECT_EQ(DoomsdayOfMonth(month, 2004), -1);
        EXPECT_EQ(WeekdayOf(1, month, 2004), -1);
        EXPECT_EQ(MonthLength(month, 2004), 0);
    }
}

TEST(Calendar, FebruaryHasTwentyNineDaysOnlyInLeapYears) {
    EXPECT_EQ(MonthLength(2, 2003), 28);
    EXPECT_EQ(MonthLength(2, 2004), 29);
    EXPECT_EQ(MonthLength(2, 1900), 28);
    EXPECT_EQ(MonthLength(2, 2000), 29);
}

}  // namespace
