/*
 * Lays a report out as plain text with TextTable and passes it to a ReportWriter. A report with a
 * day count of 0 is built as one string: a table of cycles per person, then a compatibility table
 * if there is anything to compare. Any other count gives one row per day, and ForEachDay runs
 * twice, once to measure and once to write, so memory does not grow with the range. Both forms end
 * with a note on "(off)" when a person's chart is switched off.
 */
#include "report/text_output.h"

#include <algorithm>

#include "report/escaped_text.h"
#include "report/reading_text.h"
#include "report/text_table.h"

namespace {

using Align = TextTable::Align;

constexpr std::size_t kValueCellWidth = 5;

// Names come from the command line: shown escaped, they cannot move the cursor or retitle the
// terminal.
std::string PersonLabel(const Person& person) {
    const std::string name = EscapedText(person.name);
    return person.shown ? name : name + " (off)";
}

bool AnyOff(const Report& report) {
    return std::any_of(report.persons.begin(), report.persons.end(),
                       [](const PersonReport& p) { return !p.person.shown; });
}

std::string DayReportText(const Report& report) {
    std::string out = "Biorhythm on " + DateText(report.date) + "\n\n";

    TextTable cycles({Align::Left, Align::Left, Align::Right, Align::Left, Align::Right,
                      Align::Left, Align::Left});
    cycles.AddRow({"person", "born", "days lived", "cycle", "value", "trend", "next critical"});
    for (const PersonReport& p : report.persons) {
        for (std::size_t c = 0; c < kCycles.size(); ++c) {
            const CycleReading& reading = p.cycles[c];
            std::vector<std::string> row;
            // Only the first cycle's row names the person; the rows below leave these three cells
            // blank, so a person's cycles read as one group.
            if (c == 0) {
                row = {PersonLabel(p.person), DateText(p.person.day, p.person.month, p.person.year),
                       std::to_string(p.daysLived)};
            } else {
                row = {"", "", ""};
            }
            row.push_back(CycleName(reading.cycle));
            row.push_back(PercentText(reading.percent));
            row.push_back(TrendText(reading));
            row.push_back(p.nextCritical[c] ? DateText(*p.nextCritical[c]) : "-");
            cycles.AddRow(std::move(row));
        }
    }
    out += cycles.Render();

    // The heading takes its reference name from the first entry, so the list must not be empty
    // here.
    if (!report.compatibility.empty()) {
        TextTable match({Align::Left, Align::Right, Align::Right, Align::Right, Align::Right});
        match.AddRow({"compatibility with " + EscapedText(report.compatibility.front().reference),
                      "physical", "emotional", "mental", "average"});
        for (const CompatibilityReport& c : report.compatibility) {
            match.AddRow({EscapedText(c.name), std::to_string(c.percent[0]) + "%",
                          std::to_string(c.percent[1]) + "%", std::to_string(c.percent[2]) + "%",
                          std::to_string(c.average) + "%"});
        }
        out += "\n" + match.Render();
    }
    if (AnyOff(report)) {
        out += "\n(off): that person's chart is switched off\n";
    }
    return out;
}

// Two passes over the rows, the first to measure them, so that none is kept.
void WriteDayTable(const Report& report, ReportWriter& out) {
    out.Put("Biorhythm from " + DateText(report.date) + ", " + std::to_string(report.days) +
            (report.days == 1 ? " day" : " days") + ", in percent; * marks a critical day\n\n");

    std::vector<Align> columns{Align::Left};
    // The date takes column 0 and each person the next three: two persons make 7 columns, and the
    // second one's group starts at 1 + 3 * 1 = 4.
    columns.resize(1 + 3 * report.persons.size(), Align::Right);
    TextTable table(columns);
    std::vector<std::string> header{"date"};
    for (std::size_t p = 0; p < report.persons.size(); ++p) {
        table.AddHeading(1 + 3 * p, 3, PersonLabel(report.persons[p].person));
        // The blank after each letter stands where a value carries its "*" or blank, so in these
        // right-aligned columns the letter sits over the last digit.
        header.insert(header.end(), {"P ", "E ", "M "});
    }
    // Measured but not added as a row, since this table keeps no rows; the header is rendered by
    // itself after the first pass.
    table.Measure(header);
    std::vector<std::string> row;
    // Both passes build their cells here, so the widths measured in the first fit the text written
    // in the second. `assign` drops the previous day's cells before the new ones are appended.
    const auto fillRow = [&row](const DayReport& day) {
        row.assign(1, DateText(day.date));
        for (const auto& readings : day.readings) {
            for (const CycleReading& reading : readings) {
                // One width for every value column, "-100" and its mark included.
                std::string cell = SignedText(reading.percent) + (reading.critical ? "*" : " ");
                // A cell of 3 characters gets 2 blanks in front. The `min` keeps the unsigned
                // subtraction from wrapping if a cell is ever longer than the width.
                cell.insert(0, kValueCellWidth - std::min(kValueCellWidth, cell.size()), ' ');
                row.push_back(std::move(cell));
            }
        }
    };
    ForEachDay(report, [&](const DayReport& day) {
        fillRow(day);
        table.Measure(row);
        return true;
    });

    // Must come after the measuring pass: the widths are worked out at each render call from what
    // has been measured so far.
    out.Put(table.RenderHeadings());
    out.Put(table.RenderRow(header));
    ForEachDay(report, [&](const DayReport& day) {
        fillRow(day);
        out.Put(table.RenderRow(row));
        return !out.Failed();
    });
    if (AnyOff(report)) {
        out.Put("\n(off): that person's chart is switched off\n");
    }
}

}  // namespace

void WriteText(const Report& report, ReportWriter& out) {
    // A range of one day has a count of 1 and still gets the table; only 0 selects the detailed
    // report.
    if (report.days == 0) {
        out.Put(DayReportText(report));
    } else {
        WriteDayTable(report, out);
    }
}
