// Everything the report prints, computed once and then written in any format.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "report/civil_date.h"
#include "report/cycle_reading.h"
#include "report/person.h"

struct PersonReport {
    Person person;
    std::int64_t daysLived = 0;
    std::array<CycleReading, 3> cycles{};  // physical, emotional, mental
    std::array<CivilDate, 3> nextCritical{};
};

// A person against the first one, as the chart prints it.
struct CompatibilityReport {
    std::string name;
    std::string reference;
    std::array<std::int32_t, 3> percent{};  // physical, emotional, mental
    std::int32_t average = 0;
};

struct DayReport {
    CivilDate date;
    std::vector<std::int64_t> daysLived;                // one a person
    std::vector<std::array<CycleReading, 3>> readings;  // one a person
};

struct Report {
    CivilDate date;
    std::vector<PersonReport> persons;
    std::vector<CompatibilityReport> compatibility;  // every person after the first
    std::vector<DayReport> days;                     // empty unless a table was asked for
};

// The report for `date`, whose year fits 32 bits, and a table of `days` days from it (0 for
// none). Compatibility is counted against the first person.
Report BuildReport(const CivilDate& date, const std::vector<Person>& persons, std::int32_t days);
