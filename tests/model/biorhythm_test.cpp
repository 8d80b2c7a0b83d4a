/*
 * Checks the biorhythm arithmetic, from compatibility tables to curve rows. The difference between
 * two people's days lived selects one percentage per cycle, and the three are averaged;
 * separately, the days lived give a cycle's start day, which CurveRow turns into a pixel row. Most
 * expectations are fixed numbers, the rest are properties such as symmetry and range. The tests
 * share no state.
 */
#include "model/biorhythm.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "model/calendar.h"

namespace {

TEST(Biorhythm, TablesAreSymmetricAndStartAtHundred) {
    for (auto cycle : {Cycle::Physical, Cycle::Emotional, Cycle::Mental}) {
        const auto table = CompatibilityTable[static_cast<std::size_t>(cycle)];
        ASSERT_EQ(static_cast<int>(table.size()), CyclePeriod(cycle));
        EXPECT_EQ(table[0], 100);
        // Being k days apart or a period less k is the same distance in phase. Entry 0 has no
        // partner: its mirror index would be one past the end.
        for (std::size_t k = 1; k < table.size(); ++k) {
            EXPECT_EQ(table[k], table[table.size() - k]) << k;
        }
    }
    EXPECT_EQ(CyclePeriod(Cycle::Physical), 23);
    EXPECT_EQ(CyclePeriod(Cycle::Emotional), 28);
    EXPECT_EQ(CyclePeriod(Cycle::Mental), 33);
}

TEST(Biorhythm, CompatibilityByDifference) {
    struct Case {
        int difference, p, e, m, average;
    };
    // Differences wrap at each period: 365 leaves 20, 1 and 2 for 23, 28 and 33, so its emotional
    // 88 equals that of difference 1. Averages drop the fraction: (0 + 2 + 9) / 3 gives 3.
    const Case cases[] = {
        {0, 100, 100, 100, 100}, {1, 86, 88, 90, 88},   {12, 0, 2, 9, 3},
        {14, 5, 0, 2, 2},        {365, 60, 88, 81, 76},
    };
    for (const Case& c : cases) {
        const int p = CompatibilityPercent(c.difference, Cycle::Physical);
        const int e = CompatibilityPercent(c.difference, Cycle::Emotional);
        const int m = CompatibilityPercent(c.difference, Cycle::Mental);
        EXPECT_EQ(p, c.p) << c.difference;
        EXPECT_EQ(e, c.e) << c.difference;
        EXPECT_EQ(m, c.m) << c.difference;
        EXPECT_EQ(CompatibilityAverage(p, e, m), c.average) << c.difference;
    }
}

TEST(Biorhythm, CompatibilityDoesNotDependOnTheChartDate) {
    // The chart date is in both counts and cancels out when they are subtracted, leaving the days
    // between the births.
    for (int chartDay : {1, 15, 28}) {
        const auto master = DaysLived(chartDay, 6, 2004, 26, 7, 1975);
        const auto slave = DaysLived(chartDay, 6, 2004, 3, 4, 1980);
        EXPECT_EQ(
            CompatibilityPercent(std::abs(slave - master), Cycle::Mental),
            CompatibilityPercent(DayNumber(3, 4, 1980) - DayNumber(26, 7, 1975), Cycle::Mental));
    }
}

TEST(Biorhythm, StartDays) {
    const auto lived = DaysLived(15, 6, 2004, 26, 7, 1975);
    EXPECT_EQ(lived, 10552);
    // The start is the chart day less the days lived modulo the period: 10552 % 23 is 18, and 15 -
    // 18 = -3.
    EXPECT_EQ(CycleStartDay(15, lived, Cycle::Physical), -3);
    EXPECT_EQ(CycleStartDay(15, lived, Cycle::Emotional), -9);
    EXPECT_EQ(CycleStartDay(15, lived, Cycle::Mental), -10);
    // A birth after the chart date: the remainder keeps the sign of the days lived.
    EXPECT_EQ(CycleStartDay(10, -5, Cycle::Physical), 15);
    EXPECT_EQ(CycleStartDay(10, -30, Cycle::Physical), 17);
}

TEST(Biorhythm, CurveRows) {
    struct Case {
        int column, startDay;
        Cycle cycle;
        int mid, half, row;
    };
    // Seven columns make a day and rows grow downwards: column 49 is day 7, a quarter of 28, so
    // the row is 150 - 50 = 100.
    const Case cases[] = {
        {35, 5, Cycle::Emotional, 150, 50, 150},  {20, 0, Cycle::Physical, 150, 50, 114},
        {100, 0, Cycle::Physical, 150, 50, 184},  {70, 3, Cycle::Mental, 150, 50, 101},
        {0, 2, Cycle::Physical, 61, 30, 76},      {49, 0, Cycle::Emotional, 150, 50, 100},
        {147, 0, Cycle::Emotional, 150, 50, 200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CurveRow(c.column, c.startDay, c.cycle, c.mid, c.half), c.row)
            << c.column << " " << c.startDay;
    }
}

TEST(Biorhythm, CurveStaysWithinItsBandAndIsFlatWithoutHeight) {
    for (auto cycle : {Cycle::Physical, Cycle::Emotional, Cycle::Mental}) {
        // Column 217 is 31 days of seven columns. With middle and half height both 42, the band is
        // 0 to 84.
        for (int column = 0; column <= 217; ++column) {
            const auto row = CurveRow(column, -9, cycle, 42, 42);
            EXPECT_GE(row, 0);
            EXPECT_LE(row, 84);
            EXPECT_EQ(CurveRow(column, -9, cycle, 42, 0), 42);
        }
    }
}

}  // namespace
