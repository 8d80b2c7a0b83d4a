#include "report/json_output.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::ordered_json;

ordered_json DateJson(std::int64_t day, std::int64_t month, std::int64_t year) {
    return {{"day", day}, {"month", month}, {"year", year}};
}

ordered_json DateJson(const CivilDate& date) {
    return DateJson(date.day, date.month, date.year);
}

ordered_json ReadingJson(const CycleReading& reading) {
    return {{"cycle", CycleName(reading.cycle)},
            {"period", CyclePeriod(reading.cycle)},
            {"value", reading.percent},
            {"trend", reading.rising ? "rising" : "falling"},
            {"critical", reading.critical}};
}

}  // namespace

std::string JsonOutput(const Report& report) {
    ordered_json persons = ordered_json::array();
    for (const PersonReport& p : report.persons) {
        ordered_json cycles = ordered_json::array();
        for (std::size_t c = 0; c < kCycles.size(); ++c) {
            ordered_json cycle = ReadingJson(p.cycles[c]);
            cycle["next_critical"] = DateJson(p.nextCritical[c]);
            cycles.push_back(std::move(cycle));
        }
        persons.push_back({{"name", p.person.name},
                           {"shown", p.person.shown},
                           {"birth", DateJson(p.person.day, p.person.month, p.person.year)},
                           {"days_lived", p.daysLived},
                           {"cycles", std::move(cycles)}});
    }

    ordered_json compatibility = ordered_json::array();
    for (const CompatibilityReport& c : report.compatibility) {
        compatibility.push_back({{"person", c.name},
                                 {"with", c.reference},
                                 {"physical", c.percent[0]},
                                 {"emotional", c.percent[1]},
                                 {"mental", c.percent[2]},
                                 {"average", c.average}});
    }

    ordered_json days = ordered_json::array();
    for (const DayReport& day : report.days) {
        ordered_json entries = ordered_json::array();
        for (std::size_t p = 0; p < day.readings.size(); ++p) {
            ordered_json cycles = ordered_json::array();
            for (const CycleReading& reading : day.readings[p]) {
                cycles.push_back(ReadingJson(reading));
            }
            entries.push_back({{"name", report.persons[p].person.name},
                               {"days_lived", day.daysLived[p]},
                               {"cycles", std::move(cycles)}});
        }
        days.push_back({{"date", DateJson(day.date)}, {"persons", std::move(entries)}});
    }

    const ordered_json document{{"date", DateJson(report.date)},
                                {"persons", std::move(persons)},
                                {"compatibility", std::move(compatibility)},
                                {"days", std::move(days)}};
    // Names come from the command line: bytes that are not UTF-8 become U+FFFD.
    return document.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}
