// Values from a hand-edited settings store can be any 32-bit integer. Under the sanitizer
// build these calls would report any overflow or out-of-range index.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "model/biorhythm.h"
#include "model/calendar.h"

namespace {

// Runs each combination of three boundary values through the calendar and then the biorhythm
// functions, feeding one result into the next, so that extreme intermediate values are covered as
// well as extreme arguments.
TEST(Extremes, NoArgumentOverflowsOrLeavesItsRange) {
    const int values[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, 12, 13, INT_MAX - 1, INT_MAX};
    for (int a : values) {
        EXPECT_GE(MonthLength(a, a), 0);
        EXPECT_LE(MonthLength(a, a), 31);
        const int doomsday = DoomsdayOfMonth(a, a);
        EXPECT_TRUE(doomsday == -1 || (doomsday >= 4 && doomsday <= 32));
        for (int b : values) {
            for (int c : values) {
                (void)IsLeapYear(c);
                const int weekday = WeekdayOf(a, b, c);
                EXPECT_GE(weekday, -1);
                EXPECT_LE(weekday, 6);
                // The birth date is the chart date with its arguments reversed, so the days lived
                // reach huge values of either sign.
                const auto lived = DaysLived(a, b, c, c, b, a);
                for (auto cycle : {Cycle::Physical, Cycle::Emotional, Cycle::Mental}) {
                    const auto start = CycleStartDay(a, lived, cycle);
                    const auto row = CurveRow(b, start, cycle, c, a);
                    // The bounds are worked out in 64 bits because c - |a| can leave the int
                    // range, and |INT_MIN| has no int value at all. A negative half height only
                    // flips the curve, hence the absolute value.
                    EXPECT_GE(row, static_cast<std::int64_t>(c) - std::abs(std::int64_t{a}));
                    EXPECT_LE(row, static_cast<std::int64_t>(c) + std::abs(std::int64_t{a}));
                    // The days lived can be negative here, and a plain remainder would then be a
                    // negative table index.
                    const int percent = CompatibilityPercent(lived, cycle);
                    EXPECT_GE(percent, 0);
                    EXPECT_LE(percent, 100);
                }
            }
        }
    }
    // The sum of three such values needs more than 32 bits, although their average fits.
    EXPECT_EQ(CompatibilityAverage(INT_MAX, INT_MAX, INT_MAX), INT_MAX);
    EXPECT_EQ(CompatibilityAverage(INT_MIN, INT_MIN, INT_MIN), INT_MIN);
}

TEST(Extremes, NegativeYearsGiveRealWeekdays) {
    // The calendar repeats every 400 years, also below year 0.
    EXPECT_EQ(WeekdayOf(1, 1, -400), WeekdayOf(1, 1, 0));
    EXPECT_EQ(WeekdayOf(15, 8, -1), WeekdayOf(15, 8, 399));
    // 400 * 365 days plus 97 leap days; that is exactly 20871 weeks, which is why weekdays repeat.
    EXPECT_EQ(DayNumber(1, 1, 0) - DayNumber(1, 1, -400), 146097);
}

}  // namespace
