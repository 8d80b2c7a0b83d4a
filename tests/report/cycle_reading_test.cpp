// The report's numbers against a computation of their own, and against the chart's curves.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "independent_cycles.h"
#include "model/biorhythm.h"
#include "model/calendar.h"
#include "report/report.h"

namespace {

using report_test::Chrono;
using report_test::Civil;
using report_test::Critical;
using report_test::Value;
using std::chrono::days;
using std::chrono::sys_days;

// What one day's reading of one cycle should be. Independent fills it from the std::chrono and
// sine helpers alone, so a slip in the program's own arithmetic cannot hide in both sides of a
// comparison.
struct Expected {
    int percent;
    bool rising;
    bool critical;
    sys_days next;
};

// Works from the count of days lived, which is negative for a birth after the date; Value and
// Critical bring it into 0..period-1 themselves. The percent rounds halves away from zero, and
// rising compares today's value with tomorrow's.
Expected Independent(sys_days date, std::int64_t daysLived, std::int64_t period) {
    Expected e{};
    e.percent = static_cast<int>(std::lround(100.0 * Value(daysLived, period)));
    e.rising = Value(daysLived + 1, period) > Value(daysLived, period);
    e.critical = Critical(daysLived, period);
    e.next = date;
    // The date and k step forward together until a critical day, and a date that is critical
    // itself is its own next one. With period 28 and 10 days lived, k stops at 14 and next is four
    // days on. The loop ends because a multiple of the period is critical.
    for (std::int64_t k = daysLived; !Critical(k, period); ++k) {
        e.next += days{1};
    }
    return e;
}

struct DateCase {
    int birthDay, birthMonth, birthYear;
    int day, month, year;
};

// Birth dates after the date, on 29 February, on the date itself, and the turns of years.
constexpr DateCase kCases[] = {
    {26, 7, 1975, 14, 3, 2025}, {29, 2, 1980, 28, 2, 2025}, {29, 2, 1980, 1, 3, 2024},
    {29, 2, 2000, 29, 2, 2000}, {14, 3, 2025, 14, 3, 2025}, {1, 1, 2030, 14, 3, 2025},
    {31, 12, 2025, 1, 1, 2025}, {31, 12, 1999, 1, 1, 2000}, {1, 1, 2000, 31, 12, 1999},
    {15, 6, 2004, 26, 7, 1975}, {1, 1, 0, 31, 12, 1},       {28, 2, 1900, 1, 3, 1900},
};

// Checks the reading of the date itself first, then a table of 70 rows starting on that date.
// Seventy days hold two whole turns even of a 33-day cycle, so the rows pass through its rising,
// falling and critical days.
TEST(CycleReading, AgreesWithAnIndependentComputationOverAMonthOfDays) {
    constexpr int kDays = 70;
    for (const DateCase& c : kCases) {
        const sys_days birth = Chrono(c.birthDay, c.birthMonth, c.birthYear);
        const sys_days date = Chrono(c.day, c.month, c.year);
        const Person person{"p", true, c.birthDay, c.birthMonth, c.birthYear};
        const Report report = BuildReport(Civil(date), {person}, kDays);
        const std::string label = DateText(c.birthDay, c.birthMonth, c.birthYear) + " on " +
                                  DateText(c.day, c.month, c.year);

        // Stops the test here on a wrong count, since persons[0] is read next.
        ASSERT_EQ(report.persons.size(), 1u);
        const PersonReport& today = report.persons[0];
        // The difference is signed: a birth on 31/12/2025 seen from 1/1/2025 gives -364.
        EXPECT_EQ(today.daysLived, (date - birth).count()) << label;
        for (std::size_t i = 0; i < kCycles.size(); ++i) {
            const Expected e = Independent(date, (date - birth).count(), CyclePeriod(kCycles[i]));
            EXPECT_EQ(today.cycles[i].percent, e.percent) << label << " " << i;
            EXPECT_EQ(today.cycles[i].rising, e.rising) << label << " " << i;
            EXPECT_EQ(today.cycles[i].critical, e.critical) << label << " " << i;
            EXPECT_EQ(today.nextCritical[i], Civil(e.next)) << label << " " << i;
            // The report gives the next critical day both as a date and as a distance in days;
            // both must land on the same day.
            EXPECT_EQ(Civil(date + days{today.cycles[i].daysToCritical}), Civil(e.next)) << label;
        }

        ASSERT_EQ(report.days, kDays);
        int k = 0;
        ForEachDay(report, [&](const DayReport& row) {
            // k steps on after its use, so the first row is the date itself while the failure
            // messages number rows from 1.
            const sys_days rowDate = date + days{k++};
            EXPECT_EQ(row.date, Civil(rowDate)) << label << " row " << k;
            EXPECT_EQ(row.daysLived[0], (rowDate - birth).count()) << label << " row " << k;
            for (std::size_t i = 0; i < kCycles.size(); ++i) {
                const Expected e =
                    Independent(rowDate, (rowDate - birth).count(), CyclePeriod(kCycles[i]));
                EXPECT_EQ(row.readings[0][i].percent, e.percent) << label << " row " << k;
                EXPECT_EQ(row.readings[0][i].rising, e.rising) << label << " row " << k;
                EXPECT_EQ(row.readings[0][i].critical, e.critical) << label << " row " << k;
            }
            return true;
        });
        // The row checks run only for rows that are handed over, so without this count a walk that
        // stopped early would pass.
        EXPECT_EQ(k, kDays);
    }
}

TEST(CycleReading, BornTodayIsCriticalAndRisingInEveryCycle) {
    // CivilDate takes year, month, day, but Person takes day, month, year; both stand for
    // 29/2/2000 here. On that day the count is 0, where the sine is zero and about to climb.
    const Report report = BuildReport({2000, 2, 29}, {{"p", true, 29, 2, 2000}}, 0);
    for (const CycleReading& reading : report.persons[0].cycles) {
        EXPECT_EQ(reading.percent, 0);
        EXPECT_TRUE(reading.rising);
        EXPECT_TRUE(reading.critical);
        EXPECT_EQ(reading.daysToCritical, 0);
    }
}

// The first person is the reference and the two others are measured against it. The second date
// lies before all three births and must give the same figures.
TEST(CycleReading, CompatibilityIsTheChartsAndIgnoresTheDate) {
    const std::vector<Person> persons{
        {"a", true, 26, 7, 1975}, {"b", true, 27, 7, 1975}, {"c", true, 25, 7, 1976}};
    for (const CivilDate date : {CivilDate{2025, 3, 14}, CivilDate{1970, 1, 1}}) {
        const Report report = BuildReport(date, persons, 0);
        ASSERT_EQ(report.compatibility.size(), 2u);
        EXPECT_EQ(report.compatibility[0].name, "b");
        EXPECT_EQ(report.compatibility[0].reference, "a");
        EXPECT_EQ(report.compatibility[0].percent, (std::array{86, 88, 90}));
        EXPECT_EQ(report.compatibility[0].average, 88);
        // 29/2/1976 falls between the births, hence 365 days rather than 364. As 365 = 13 * 28 +
        // 1, a 28-day cycle stands where a gap of one day puts it, which agrees with the 88 in
        // both results.
        EXPECT_EQ(report.compatibility[1].percent, (std::array{60, 88, 81}));  // 365 days
        // (60 + 88 + 81) / 3 is 76.33, given as 76.
        EXPECT_EQ(report.compatibility[1].average, 76);
    }
}

// The chart draws the curve at column j as CurveRow(j, start day, ...), and the end of chart
// day d is column 7 d. The report's value has the sign of the curve's offset above the middle
// row there, and its size: row = trunc(mid - s half), so s half <= mid - row < s half + 1 with s
// within half a percent of the value.
TEST(CycleReading, MatchesTheChartsCurveAtTheEndOfEachDay) {
    // Besides two ordinary births, one lies after both charted months and one falls inside the
    // first of them, so the count of days passes through zero during the walk.
    const Person births[] = {{"a", true, 26, 7, 1975},
                             {"b", true, 29, 2, 1980},
                             {"c", true, 1, 1, 2030},
                             {"d", true, 10, 2, 2024}};
    // The middle must exceed the largest half height, 127. Then mid - s half stays positive and
    // truncation rounds down, as the bounds below assume; for a negative row it would round
    // towards zero instead.
    const std::int32_t kMid = 200;
    int checked = 0;
    for (const auto& [chartMonth, chartYear] : {std::pair{2, 2024}, std::pair{3, 2025}}) {
        for (std::int32_t d0 = 1; d0 <= MonthLength(chartMonth, chartYear); ++d0) {
            const CivilDate date{chartYear, chartMonth, d0};
            for (const Person& person : births) {
                const Report report = BuildReport(date, {person}, 0);
                const std::int64_t g =
                    DaysLived(d0, chartMonth, chartYear, person.day, person.month, person.year);
                for (std::size_t i = 0; i < kCycles.size(); ++i) {
                    const Cycle cycle = kCycles[i];
                    const CycleReading& reading = report.persons[0].cycles[i];
                    const std::int64_t start = CycleStartDay(d0, g, cycle);
                    for (const std::int32_t half : {42, 127}) {
                        const std::int64_t row = CurveRow(7 * d0, start, cycle, kMid, half);
                        const std::int64_t offset = kMid - row;  // up is positive
                        // The percent is rounded, so the true value may lie 0.005 either way. For
                        // 50 percent and half 42 the bounds are 20.79 and 22.21, which admits
                        // offsets 21 and 22.
                        const double low = (reading.percent / 100.0 - 0.005) * half;
                        const double high = (reading.percent / 100.0 + 0.005) * half + 1;
                        EXPECT_GE(static_cast<double>(offset), low)
                            << DateText(date) << person.name;
                        EXPECT_LT(static_cast<double>(offset), high)
                            << DateText(date) << person.name;
                        // The two sides differ because of truncation: a little above the line
                        // already moves to row 199, while less than one row below it still gives
                        // 200. A percent of 0 is left to the bounds above.
                        if (reading.percent > 0) {
                            EXPECT_LT(row, kMid);
                        } else if (reading.percent < 0) {
                            EXPECT_GE(row, kMid);
                        }
                        // Rising is the curve going up (to smaller rows) over the next day.
                        const std::int64_t next = CurveRow(7 * (d0 + 1), start, cycle, kMid, half);
                        // Equal rows are allowed, as two days near a crest can share one. In a
                        // 33-day cycle days 8 and 9 have values 0.9989 and 0.9898, and with half
                        // 42 both truncate to row 158 although the reading is falling.
                        if (reading.rising) {
                            EXPECT_LE(next, row) << DateText(date) << person.name;
                        } else {
                            EXPECT_GE(next, row) << DateText(date) << person.name;
                        }
                        ++checked;
                    }
                }
            }
        }
    }
    // 29 days of February 2024 and 31 of March 2025, by four births, three cycles and two half
    // heights: 1440 checks. A loop that ran short would otherwise go unnoticed.
    EXPECT_EQ(checked, (29 + 31) * 4 * 3 * 2);
}

}  // namespace
