// One cycle of one person on one day: the numbers the report prints for it.
#pragma once

#include <array>
#include <cstdint>

#include "model/biorhythm.h"

inline constexpr std::array<Cycle, 3> kCycles{Cycle::Physical, Cycle::Emotional, Cycle::Mental};

// "physical", "emotional", "mental".
const char* CycleName(Cycle cycle);

struct CycleReading {
    Cycle cycle = Cycle::Physical;
    std::int32_t percent = 0;  // -100 to 100: the curve above the middle line is positive
    bool rising = false;       // the next day's value is higher
    bool critical = false;     // the curve reaches or crosses the middle line during this day
    std::int32_t daysToCritical = 0;  // to the next critical day, 0 when this one is
};

// The chart's curve at the end of the day's seven columns, -1 to 1, positive above the middle.
double CycleValue(std::int64_t daysLived, Cycle cycle);

// The reading of the day on which the person has lived `daysLived` days (negative before birth).
CycleReading ReadCycle(std::int64_t daysLived, Cycle cycle);
