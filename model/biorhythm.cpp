/*
 * Turns a birth date and a chart date into curve rows, and a difference in birth dates into a
 * compatibility percentage. DaysLived feeds CycleStartDay, whose start day fixes where each curve
 * crosses its middle; CurveRow and CurveRowCache::Rows then go through the same sine and rounding
 * steps, so they give equal rows. The cache fills itself on first use even when only reading rows,
 * so threads sharing one need a lock of their own.
 */
#include "model/biorhythm.h"

#include <cmath>
#include <limits>

#include "model/calendar.h"

namespace {

std::size_t Index(Cycle cycle) {
    return static_cast<std::size_t>(cycle);
}

}  // namespace

double CycleScale(Cycle cycle) {
    switch (cycle) {
        case Cycle::Physical:
            return PhysicalScale;
        case Cycle::Emotional:
            return EmotionalScale;
        case Cycle::Mental:
            return MentalScale;
    }
    return PhysicalScale;
}

// Taken from the table's size, so that period and table cannot disagree.
std::int32_t CyclePeriod(Cycle cycle) {
    return static_cast<std::int32_t>(CompatibilityTable[Index(cycle)].size());
}

std::int64_t DaysLived(std::int32_t chartDay, std::int32_t chartMonth, std::int32_t chartYear,
                       std::int32_t birthDay, std::int32_t birthMonth, std::int32_t birthYear) {
    return DayNumber(chartDay, chartMonth, chartYear) - DayNumber(birthDay, birthMonth, birthYear);
}

std::int64_t CycleStartDay(std::int32_t chartDay, std::int64_t daysLived, Cycle cycle) {
    // For chart day 15 and 10000 days lived, the physical cycle gives 10000 % 23 = 18 and a start
    // day of -3, before the month begins. With -5 days lived the result is 20, after the chart
    // day.
    return chartDay - daysLived % CyclePeriod(cycle);
}

double CurveSine(std::int64_t column, std::int64_t startDay, Cycle cycle) {
    // Operations stay separate and in this order (the build turns off contraction into fused
    // multiply-adds): the chart's rows depend on every rounding step.
    const double t = static_cast<double>(column - ColumnsPerDay * startDay);
    const double a = t * TwoPi;
    const double b = a * CycleScale(cycle);
    return std::sin(b);
}

namespace {

// The last steps of CurveRow, from its sine.
std::int64_t RowOfSine(double s, std::int32_t mid, std::int32_t half) {
    // Subtracted because rows count downwards: mid 100, half 40 and a sine of 0.5 give row 80,
    // above the middle. The cast drops the fraction towards zero.
    const double r = static_cast<double>(mid) - s * static_cast<double>(half);
    return static_cast<std::int64_t>(r);
}

}  // namespace

std::int64_t CurveRow(std::int64_t column, std::int64_t startDay, Cycle cycle, std::int32_t mid,
                      std::int32_t half) {
    return RowOfSine(CurveSine(column, startDay, cycle), mid, half);
}

CurveRowCache::CurveRowCache() {
    for (auto& sines : m_sines) {
        sines.fill(std::numeric_limits<double>::quiet_NaN());
    }
}

double CurveRowCache::Sine(std::int64_t offset, Cycle cycle) {
    // CurveSine depends on the column and the start day only through their offset.
    if (offset <= -kWindow || offset >= kWindow) {
        // With start day 0 the column is the offset itself, so the sine comes out bit for bit as
        // for the real column and start day.
        return CurveSine(offset, 0, cycle);
    }
    // Offsets -447 to 447 map to entries 1 to 895 of the 896.
    double& kept = m_sines[Index(cycle)][static_cast<std::size_t>(offset + kWindow)];
    if (std::isnan(kept)) {
        kept = CurveSine(offset, 0, cycle);
    }
    return kept;
}

void CurveRowCache::Rows(std::int64_t startDay, Cycle cycle, std::int32_t mid, std::int32_t half,
                         std::span<std::int64_t> rows) {
    // The offset of column 0: start day -3 gives 21, and each column adds one.
    const std::int64_t first = -ColumnsPerDay * startDay;
    for (std::size_t column = 0; column < rows.size(); ++column) {
        rows[column] = RowOfSine(Sine(first + static_cast<std::int64_t>(column), cycle), mid, half);
    }
}

std::int32_t CompatibilityPercent(std::int64_t difference, Cycle cycle) {
    const auto table = CompatibilityTable[Index(cycle)];
    const auto period = static_cast<std::int64_t>(table.size());
    std::int64_t i = difference % period;
    // The remainder takes the sign of the difference: -5 in the physical cycle becomes 18, whose
    // entry is 36, the same as for +5.
    if (i < 0) {
        i += period;
    }
    return table[static_cast<std::size_t>(i)];
}

std::int32_t CompatibilityAverage(std::int32_t p, std::int32_t e, std::int32_t m) {
    // Summed in 64 bits, so that three large values cannot overflow before the division.
    return static_cast<std::int32_t>((std::int64_t{p} + e + m) / 3);
}
