// Everything the report prints: the day's numbers computed once, the table's rows one at a time
// as they are written, so memory stays the same whatever the table's size.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "report/civil_date.h"
#include "report/cycle_reading.h"
#include "report/person.h"

// The last year a date of the command line may have: a table stops at its end.
inline constexpr std::int64_t kLastYear = std::numeric_limits<std::int32_t>::max();

struct PersonReport {
    Person person;
    std::int64_t daysLived = 0;
    std::array<CycleReading, 3> cycles{};  // physical, emotional, mental
    // None when it would fall after the last year the report takes.
    std::array<std::optional<CivilDate>, 3> nextCritical{};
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
    std::int32_t days = 0;                           // rows of the table, 0 for none
};

// The report for `date`, whose year fits 32 bits, and a table of `days` days from it (0 for
// none) that stops at the end of `lastYear`. Compatibility is counted against the first person.
Report BuildReport(const CivilDate& date, const std::vector<Person>& persons, std::int32_t days,
                   std::int64_t lastYear = kLastYear);

// The table's rows in order, each handed to `row` and then overwritten by the next; stops early
// when `row` returns false (the output failed). False when it was stopped.
bool ForEachDay(const Report& report, const std::function<bool(const DayReport&)>& row);
