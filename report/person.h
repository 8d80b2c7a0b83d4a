// A person of the report: a name, a birth date and whether the chart shows them.
#pragma once

#include <cstdint>
#include <string>

struct Person {
    std::string name;
    bool shown = true;  // false for a stored person whose chart is switched off
    // As stored or typed: stored values may be anything 32 bits hold, 31/2 or a month of 20.
    std::int32_t day = 1;
    std::int32_t month = 1;
    std::int32_t year = 0;
};
