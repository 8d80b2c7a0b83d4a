/*
 * Writes the persons and the compatibility figures first, as one JSON tree without its closing
 * brace, and then adds the days one at a time, so that the table is never held as one tree. Each
 * day is dumped on its own and shifted to the depth it has in the document, and the last brackets
 * are written by hand. Keys come out in the order they are added here, because the tree is an
 * ordered one.
 */
#include "report/json_output.h"

#include <nlohmann/json.hpp>

#include "report/reading_text.h"

namespace {

using nlohmann::ordered_json;

// A braced list in which every item is a pair that starts with a string becomes an object, not an
// array.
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
            {"trend", TrendText(reading)},
            {"critical", reading.critical}};
}

// Names come from the command line: bytes that are not UTF-8 become U+FFFD.
std::string Dump(const ordered_json& value) {
    return value.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

// `text` as it stands `depth` levels deep in the document. Strings hold no raw line breaks in
// JSON, so every one of them starts a line of the layout.
std::string Indented(const std::string& text, std::size_t depth) {
    // Two spaces a level, the same step Dump uses: the two have to change together.
    const std::string margin(2 * depth, ' ');
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t from = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         from = end + 1, end = text.find('\n', from)) {
        out.append(margin).append(text, from, end + 1 - from);
    }
    // The last line gets no line break, so the caller can put a comma or the end of the array
    // right behind it.
    out.append(margin).append(text, from, std::string::npos);
    return out;
}

ordered_json DayJson(const Report& report, const DayReport& day) {
    ordered_json entries = ordered_json::array();
    for (std::size_t p = 0; p < day.readings.size(); ++p) {
        ordered_json cycles = ordered_json::array();
        for (const CycleReading& reading : day.readings[p]) {
            cycles.push_back(ReadingJson(reading));
        }
        // One index serves the readings, the days lived and the persons, so all three must keep
        // the same order.
        entries.push_back({{"name", report.persons[p].person.name},
                           {"days_lived", day.daysLived[p]},
                           {"cycles", std::move(cycles)}});
    }
    return {{"date", DateJson(day.date)}, {"persons", std::move(entries)}};
}

}  // namespace

void WriteJson(const Report& report, ReportWriter& out) {
    ordered_json persons = ordered_json::array();
    for (const PersonReport& p : report.persons) {
        ordered_json cycles = ordered_json::array();
        for (std::size_t c = 0; c < kCycles.size(); ++c) {
            ordered_json cycle = ReadingJson(p.cycles[c]);
            // The key is there even without a next critical day, as null, so each cycle has the
            // same shape.
            cycle["next_critical"] =
                p.nextCritical[c] ? DateJson(*p.nextCritical[c]) : ordered_json(nullptr);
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

    // The document as one dump would lay it out, with the table's days written one by one
    // into its last member.
    const ordered_json head{{"date", DateJson(report.date)},
                            {"persons", std::move(persons)},
                            {"compatibility", std::move(compatibility)}};
    std::string text = Dump(head);
    text.resize(text.size() - 2);  // the closing "\n}"
    out.Put(text);
    out.Put(",\n  \"days\": [");
    bool first = true;
    ForEachDay(report, [&](const DayReport& day) {
        // The separator goes before a day, since it is not known whether another follows.
        out.Put(first ? "\n" : ",\n");
        first = false;
        out.Put(Indented(Dump(DayJson(report, day)), 2));
        return !out.Failed();
    });
    // Without days the bracket closes at once, giving [] as the library writes an empty array.
    out.Put(first ? "]\n}\n" : "\n  ]\n}\n");
}
