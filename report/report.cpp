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

Report BuildReport(const CivilDate& date, const std::vector<Person>& persons, std::int32_t days) {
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
            entry.nextCritical[c] = AddDays(date, entry.cycles[c].daysToCritical);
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

    // Consecutive days differ by one day lived in the model's count, so a row needs no date of
    // its own in 32 bits.
    CivilDate rowDate = date;
    for (std::int32_t k = 0; k < days; ++k) {
        DayReport row;
        row.date = rowDate;
        for (const PersonReport& person : report.persons) {
            row.daysLived.push_back(person.daysLived + k);
            row.readings.push_back(ReadCycles(person.daysLived + k));
        }
        report.days.push_back(row);
        rowDate = AddDays(rowDate, 1);
    }
    return report;
}
