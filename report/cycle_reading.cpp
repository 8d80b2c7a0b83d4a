#include "report/cycle_reading.h"

#include <cmath>

namespace {

// days lived rem period, taken into 0 to period - 1.
std::int64_t Phase(std::int64_t daysLived, std::int64_t period) {
    const std::int64_t r = daysLived % period;
    return r < 0 ? r + period : r;
}

bool IsCritical(std::int64_t phase, std::int64_t period) {
    // The curve is on the line at phase 0 and, for an even period, at its half; for an odd one
    // it crosses during the day that ends just past the half.
    return phase == 0 || phase == (period + 1) / 2 || (period % 2 == 0 && phase == period / 2);
}

}  // namespace

const char* CycleName(Cycle cycle) {
    switch (cycle) {
        case Cycle::Physical:
            return "physical";
        case Cycle::Emotional:
            return "emotional";
        case Cycle::Mental:
            return "mental";
    }
    return "physical";
}

double CycleValue(std::int64_t daysLived, Cycle cycle) {
    // On the chart the end of chart day d is column 7 x d and the curve starts at
    // CycleStartDay(d, ...), so the column lies 7 x (days lived rem period) past the start
    // whatever d is; day 0 stands for every day.
    constexpr std::int32_t kAnyDay = 0;
    const std::int64_t startDay = CycleStartDay(kAnyDay, daysLived, cycle);
    return CurveSine(ColumnsPerDay * std::int64_t{kAnyDay}, startDay, cycle);
}

CycleReading ReadCycle(std::int64_t daysLived, Cycle cycle) {
    CycleReading reading;
    reading.cycle = cycle;
    const double value = CycleValue(daysLived, cycle);
    reading.percent = static_cast<std::int32_t>(std::lround(100.0 * value));
    // No two neighbouring days of a period have the same value, so a peak reads falling.
    reading.rising = CycleValue(daysLived + 1, cycle) > value;

    const std::int64_t period = CyclePeriod(cycle);
    const std::int64_t phase = Phase(daysLived, period);
    reading.critical = IsCritical(phase, period);
    for (std::int64_t k = 0; k < period; ++k) {
        if (IsCritical((phase + k) % period, period)) {
            reading.daysToCritical = static_cast<std::int32_t>(k);
            break;
        }
    }
    return reading;
}
