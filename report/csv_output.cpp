/*
 * Writes a report as comma-separated records in one of two shapes: for a report of 0 days, a
 * record per person and cycle on its single date; otherwise a record per day, with three columns
 * for each person and cycle. Both shapes build lists of plain fields and hand them to one
 * function, which quotes them, joins them and ends the line. Names get their spreadsheet prefix
 * before that, so the quoting encloses it.
 */
#include "report/csv_output.h"

#include <string_view>
#include <vector>

#include "report/reading_text.h"

namespace {

void AddRecord(ReportWriter& out, const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += CsvField(fields[i]);
    }
    line += "\r\n";
    out.Put(line);
}

void DayRecords(const Report& report, ReportWriter& out) {
    // These 13 names must stay in step with the 13 fields built in the loop below.
    AddRecord(
        out, {"date", "person", "shown", "birth", "days_lived", "cycle", "period", "value", "trend",
              "critical", "next_critical", "compatibility", "compatibility_average"});
    for (std::size_t p = 0; p < report.persons.size(); ++p) {
        const PersonReport& person = report.persons[p];
        for (std::size_t c = 0; c < kCycles.size(); ++c) {
            const CycleReading& reading = person.cycles[c];
            // The first person is the reference and has no compatibility of its own.
            std::string match;
            std::string average;
            // Entries start with the second person, so person 1 reads compatibility[0]. For person
            // 0 both fields stay empty but are still written, which keeps the column count.
            if (p > 0) {
                match = std::to_string(report.compatibility[p - 1].percent[c]);
                average = std::to_string(report.compatibility[p - 1].average);
            }
            AddRecord(
                out,
                {DateText(report.date), SpreadsheetSafe(person.person.name),
                 person.person.shown ? "1" : "0",
                 DateText(person.person.day, person.person.month, person.person.year),
                 std::to_string(person.daysLived), CycleName(reading.cycle),
                 std::to_string(CyclePeriod(reading.cycle)), std::to_string(reading.percent),
                 TrendText(reading), reading.critical ? "1" : "0",
                 person.nextCritical[c] ? DateText(*person.nextCritical[c]) : "", match, average});
        }
    }
}

void TableRecords(const Report& report, ReportWriter& out) {
    std::vector<std::string> header{"date"};
    for (const PersonReport& person : report.persons) {
        for (Cycle cycle : kCycles) {
            // Prefixing the joined name once covers all three columns, since the suffixes only
            // follow it.
            const std::string column = SpreadsheetSafe(person.person.name + " " + CycleName(cycle));
            header.insert(header.end(), {column, column + " trend", column + " critical"});
        }
    }
    AddRecord(out, header);
    ForEachDay(report, [&out](const DayReport& day) {
        std::vector<std::string> record{DateText(day.date)};
        // Readings are taken in stored order without names, so they must run by person and then by
        // cycle, as the header does.
        for (const auto& readings : day.readings) {
            for (const CycleReading& reading : readings) {
                record.insert(record.end(), {std::to_string(reading.percent), TrendText(reading),
                                             reading.critical ? "1" : "0"});
            }
        }
        AddRecord(out, record);
        return !out.Failed();
    });
}

}  // namespace

// Quotes only where a comma, quote or line break requires it, doubling inner quotes: a"b,c becomes
// "a""b,c".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    return quoted + "\"";
}

// Puts an apostrophe before a first character that a spreadsheet could take as the start of a
// formula: =A1 becomes '=A1. Numeric fields bypass this, as a minus sign would otherwise turn a
// number into text.
std::string SpreadsheetSafe(const std::string& text) {
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string::npos) {
        return "'" + text;
    }
    return text;
}

void WriteCsv(const Report& report, ReportWriter& out) {
    if (report.days == 0) {
        DayRecords(report, out);
    } else {
        TableRecords(report, out);
    }
}
