#include "report/report.h"

#include <cstdlib>

#include "model/biorhythm.h"

namespace {

std::array<CycleReading, 3> ReadCycles(std::int64_t daysLived) {
    std::array<CycleReading, 3> readings{};
    for (std::size_t c = 0; c < kCycles.size(); ++c) {
        readings[c] = ReadCycle(daysLived, kCycles[c]);
    }
    return readings;
}

}  // namespace

Report BuildReport(const CivilDate& date, const std::vector<Person>& persons, std::int32_t days,
                   std::int64_t lastYear) {
    Report report;
    report.date = date;
    const auto year = static_cast<std::int32_t>(date.year);
    for (const Person& person : persons) {
        PersonReport entry;
        entry.person = person;
        entry.daysLived =
            DaysLived(date.day, date.month, year, person.day, person.month, person.year);
        entry.cycles = ReadCycles(entry.daysLived);
        for (std::size_t c = 0; c < kCycles.size(); ++c) {
            const CivilDate next = AddDays(date, entry.cycles[c].daysToCritical);
            if (next.year <= lastYear) {
                entry.nextCritical[c] = next;
            }
        }
        report.persons.push_back(entry);
    }

    // The chart's own computation: the difference of the days lived, which equals that of the
    // birth dates whatever the date.
    for (std::size_t p = 1; p < report.persons.size(); ++p) {
        const std::int64_t difference =
            std::abs(report.persons[p].daysLived - report.persons[0].daysLived);
        CompatibilityReport entry;
        entry.name = report.persons[p].person.name;
        entry.reference = report.persons[0].person.name;
        for (std::size_t c = 0; c < kCycles.size(); ++c) {
            entry.percent[c] = CompatibilityPercent(difference, kCycles[c]);
        }
        entry.average = CompatibilityAverage(entry.percent[0], entry.percent[1], entry.percent[2]);
        report.compatibility.push_back(entry);
    }

    // Rows past the last year would show dates that nothing here accepts.
    CivilDate rowDate = date;
    for (std::int32_t k = 0; k < days && rowDate.year <= lastYear; ++k) {
        ++report.days;
        rowDate = AddDays(rowDate, 1);
    }
    return report;
}

bool ForEachDay(const Report& report, const std::function<bool(const DayReport&)>& row) {
    // Consecutive days differ by one day lived in the model's count, so a row needs no date of
    // its own in 32 bits.
    DayReport day;
    day.date = report.date;
    day.daysLived.resize(report.persons.size());
    day.readings.resize(report.persons.size());
    for (std::int32_t k = 0; k < report.days; ++k) {
        for (std::size_t p = 0; p < report.persons.size(); ++p) {
            day.daysLived[p] = report.persons[p].daysLived + k;
            day.readings[p] = ReadCycles(day.daysLived[p]);
        }
        if (!row(day)) {
            return false;
        }
        day.date = AddDays(day.date, 1);
    }
    return true;
}
