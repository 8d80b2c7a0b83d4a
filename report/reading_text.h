// A reading's value and trend as every report writes them.
#pragma once

#include <cstdint>
#include <string>

#include "report/cycle_reading.h"

// "+98", "0", "-62".
inline std::string SignedText(std::int32_t value) {
    return (value > 0 ? "+" : "") + std::to_string(value);
}

// "+98%".
inline std::string PercentText(std::int32_t percent) {
    return SignedText(percent) + "%";
}

inline const char* TrendText(const CycleReading& reading) {
    return reading.rising ? "rising" : "falling";
}
