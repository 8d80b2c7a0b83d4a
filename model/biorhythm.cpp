#include "model/biorhythm.h"

#include <cmath>

#include "model/calendar.h"

namespace {

std::size_t Index(Cycle cycle) {
    return static_cast<std::size_t>(cycle);
}

double ScaleOf(Cycle cycle) {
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

}  // namespace

std::int32_t CyclePeriod(Cycle cycle) {
    return static_cast<std::int32_t>(CompatibilityTable[Index(cycle)].size());
}

std::int64_t DaysLived(std::int32_t chartDay, std::int32_t chartMonth, std::int32_t chartYear,
                       std::int32_t birthDay, std::int32_t birthMonth, std::int32_t birthYear) {
    return DayNumber(chartDay, chartMonth, chartYear) - DayNumber(birthDay, birthMonth, birthYear);
}

std::int64_t CycleStartDay(std::int32_t chartDay, std::int64_t daysLived, Cycle cycle) {
    return chartDay - daysLived % CyclePeriod(cycle);
}

double CurveSine(std::int64_t column, std::int64_t startDay, Cycle cycle) {
    // Operations stay separate and in this order (the build turns off contraction into fused
    // multiply-adds): the chart's rows depend on every rounding step.
    const double t = static_cast<double>(column - ColumnsPerDay * startDay);
    const double a = t * TwoPi;
    const double b = a * ScaleOf(cycle);
    return std::sin(b);
}

std::int64_t CurveRow(std::int64_t column, std::int64_t startDay, Cycle cycle, std::int32_t mid,
                      std::int32_t half) {
    const double s = CurveSine(column, startDay, cycle);
    const double r = static_cast<double>(mid) - s * static_cast<double>(half);
    return static_cast<std::int64_t>(r);
}

std::int32_t CompatibilityPercent(std::int64_t difference, Cycle cycle) {
    const auto table = CompatibilityTable[Index(cycle)];
    const auto period = static_cast<std::int64_t>(table.size());
    std::int64_t i = difference % period;
    if (i < 0) {
        i += period;
    }
    return table[static_cast<std::size_t>(i)];
}

std::int32_t CompatibilityAverage(std::int32_t p, std::int32_t e, std::int32_t m) {
    return static_cast<std::int32_t>((std::int64_t{p} + e + m) / 3);
}
