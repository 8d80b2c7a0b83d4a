// The default report of a fixed store on a fixed date, in each format, and the table of days.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "registry_fixture.h"
#include "report/csv_output.h"
#include "report_process.h"
#include "store_files.h"

namespace {

using nlohmann::json;
using report_test::kFixedDate;
using report_test::RunReport;

// What one cycle must show on the fixed date. nextCritical counts the date itself: slave 1's
// emotional cycle is critical on 14/3/2025 and names that same day.
struct CycleRow {
    int value;
    const char* trend;
    bool critical;
    const char* nextCritical;
};

// One person's expected results, shared by the CSV and JSON tests. The dates are written without
// leading zeros, as the report writes them.
struct PersonRow {
    const char* name;
    bool shown;
    const char* birth;
    long daysLived;
    std::array<CycleRow, 3> cycles;
    // The average is a whole number, rounded down from the three before it: 36, 56 and 30 add up
    // to 122, a third of which is 40.67, kept as 40.
    std::array<int, 4> compatibility;  // P, E, M, average; unused for the first
};

// The order is shared: index c picks the same cycle here, in kPeriods, in PersonRow::cycles and in
// the first three compatibility figures.
constexpr const char* kCycleNames[] = {"physical", "emotional", "mental"};
constexpr int kPeriods[] = {23, 28, 33};

// The fixed store on 14/3/2025, worked out apart from the program.
const PersonRow kExpected[] = {
    {"master",
     true,
     "26/7/1975",
     18129,
     {{{98, "rising", false, "21/3/2025"},
       {22, "falling", false, "15/3/2025"},
       {76, "falling", false, "19/3/2025"}}},
     {}},
    {"slave 1",
     true,
     "29/2/1980",
     16450,
     {{{98, "rising", false, "21/3/2025"},
       {0, "falling", true, "14/3/2025"},
       {10, "falling", false, "15/3/2025"}}},
     {100, 88, 62, 83}},
    {"slave 2",
     false,
     "15/6/2004",
     7577,
     {{{40, "falling", false, "16/3/2025"},
       {-62, "falling", false, "25/3/2025"},
       {-62, "falling", false, "27/3/2025"}}},
     {36, 56, 30, 40}},
};

// A missing golden file reads as an empty string, which then differs from the report and fails the
// test.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// RFC 4180: records end in CRLF, quoted fields may hold commas, quotes (doubled) and line
// breaks. An empty vector when the text does not follow it.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            // Starts just after the opening quote and leaves i just after the closing one. Commas
            // and line breaks in between are plain content; text that ends before the closing
            // quote is refused.
            for (++i;; ++i) {
                if (i >= text.size()) {
                    return {};
                }
                if (text[i] == '"') {
                    // A doubled quote stands for one, so the second is skipped: "say ""hi""" is
                    // read as say "hi". A single quote closes the field.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        field += '"';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    field += text[i];
                }
            }
        }
        while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n' &&
               text[i] != '"') {
            field += text[i++];
        }
        if (i >= text.size() || text[i] == '"' || text[i] == '\n') {
            return {};  // a record must end in CRLF; a quote only opens a field
        }
        // Reached at a comma or a CR, so an empty field is still recorded: a,,b followed by CRLF
        // gives three fields, the middle one empty.
        record.push_back(field);
        field.clear();
        if (text[i] == ',') {
            ++i;
            continue;
        }
        // Only a CR can be left here, since the comma was handled above and the other stops were
        // refused. Without an LF after it the text is not a valid record end.
        if (i + 1 >= text.size() || text[i + 1] != '\n') {
            return {};
        }
        i += 2;
        records.push_back(record);
        record.clear();
    }
    return records;
}

// Puts the three numbers into the day/month/year form of the expected tables, without padding.
// at() throws when a key is missing, so a changed shape fails the test instead of passing as zero.
std::string JsonDate(const json& date) {
    return std::to_string(date.at("day").get<long>()) + "/" +
           std::to_string(date.at("month").get<long>()) + "/" +
           std::to_string(date.at("year").get<long>());
}

class ReportOutputTest : public registry_test::RegistryTest {
  protected:
    // An override replaces the base class's set-up, so it must be called explicitly, and here it
    // runs before the store is written.
    void SetUp() override {
        RegistryTest::SetUp();
        WriteFile(report_test::kFixedStore);
    }
};

TEST_F(ReportOutputTest, DefaultTextMatchesTheGoldenReportWithin80Columns) {
    const auto run = RunReport({"--date", kFixedDate});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The macro must expand to a string literal, because it is joined with the file name at
    // compile time.
    EXPECT_EQ(run.out, ReadText(WAVECYCLE_REPORT_GOLDEN "/default_report.txt"));
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // size() counts bytes, which equal terminal columns only while the report is plain ASCII.
        EXPECT_LE(line.size(), 80u) << line;
    }
}

TEST_F(ReportOutputTest, CsvHasAHeaderAndOneRecordPerPersonAndCycle) {
    const auto run = RunReport({"--date", kFixedDate, "--format", "csv"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto records = ParseCsv(run.out);
    // The header and three records for each of three persons. The check is fatal because the loops
    // below index the records directly.
    ASSERT_EQ(records.size(), 1u + 9u) << run.out;
    const std::vector<std::string> header{"date",
                                          "person",
                                          "shown",
                                          "birth",
                                          "days_lived",
                                          "cycle",
                                          "period",
                                          "value",
                                          "trend",
                                          "critical",
                                          "next_critical",
                                          "compatibility",
                                          "compatibility_average"};
    EXPECT_EQ(records[0], header);
    for (std::size_t p = 0; p < 3; ++p) {
        const PersonRow& e = kExpected[p];
        for (std::size_t c = 0; c < 3; ++c) {
            // Records run person by person and, within a person, cycle by cycle: slave 1's mental
            // cycle has p = 1 and c = 2, so it is record 6.
            const auto& r = records[1 + 3 * p + c];
            ASSERT_EQ(r.size(), header.size());
            EXPECT_EQ(r[0], kFixedDate);
            EXPECT_EQ(r[1], e.name);
            EXPECT_EQ(r[2], e.shown ? "1" : "0");
            EXPECT_EQ(r[3], e.birth);
            EXPECT_EQ(r[4], std::to_string(e.daysLived));
            EXPECT_EQ(r[5], kCycleNames[c]);
            EXPECT_EQ(r[6], std::to_string(kPeriods[c]));
            EXPECT_EQ(r[7], std::to_string(e.cycles[c].value)) << e.name << " " << c;
            EXPECT_EQ(r[8], e.cycles[c].trend) << e.name << " " << c;
            EXPECT_EQ(r[9], e.cycles[c].critical ? "1" : "0") << e.name << " " << c;
            EXPECT_EQ(r[10], e.cycles[c].nextCritical) << e.name << " " << c;
            // The first person is the one the others are compared with, so both columns are empty
            // there. For the others, column 11 holds the figure of the record's own cycle, while
            // the average is repeated in all three records.
            EXPECT_EQ(r[11], p == 0 ? "" : std::to_string(e.compatibility[c]));
            EXPECT_EQ(r[12], p == 0 ? "" : std::to_string(e.compatibility[3]));
        }
    }
}

TEST_F(ReportOutputTest, JsonHoldsTheSameNumbersInItsFixedShape) {
    const auto run = RunReport({"--date", kFixedDate, "--format", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json doc = json::parse(run.out);
    EXPECT_EQ(JsonDate(doc.at("date")), kFixedDate);
    // Without --days the key is still present and holds an empty array, so a reader needn't test
    // for it.
    EXPECT_TRUE(doc.at("days").is_array());
    EXPECT_TRUE(doc.at("days").empty());
    const json& persons = doc.at("persons");
    ASSERT_EQ(persons.size(), 3u);
    for (std::size_t p = 0; p < 3; ++p) {
        const PersonRow& e = kExpected[p];
        const json& person = persons[p];
        EXPECT_EQ(person.at("name"), e.name);
        EXPECT_EQ(person.at("shown"), e.shown);
        EXPECT_EQ(JsonDate(person.at("birth")), e.birth);
        EXPECT_EQ(person.at("days_lived"), e.daysLived);
        ASSERT_EQ(person.at("cycles").size(), 3u);
        for (std::size_t c = 0; c < 3; ++c) {
            const json& cycle = person.at("cycles")[c];
            EXPECT_EQ(cycle.at("cycle"), kCycleNames[c]);
            EXPECT_EQ(cycle.at("period"), kPeriods[c]);
            EXPECT_EQ(cycle.at("value"), e.cycles[c].value) << e.name << " " << c;
            EXPECT_EQ(cycle.at("trend"), e.cycles[c].trend) << e.name << " " << c;
            EXPECT_EQ(cycle.at("critical"), e.cycles[c].critical) << e.name << " " << c;
            EXPECT_EQ(JsonDate(cycle.at("next_critical")), e.cycles[c].nextCritical);
        }
    }
    const json& match = doc.at("compatibility");
    ASSERT_EQ(match.size(), 2u);
    // The list has no entry for the first person, so entry k belongs to row k + 1 of the expected
    // table.
    for (std::size_t k = 0; k < 2; ++k) {
        const PersonRow& e = kExpected[k + 1];
        EXPECT_EQ(match[k].at("person"), e.name);
        EXPECT_EQ(match[k].at("with"), "master");
        EXPECT_EQ(match[k].at("physical"), e.compatibility[0]);
        EXPECT_EQ(match[k].at("emotional"), e.compatibility[1]);
        EXPECT_EQ(match[k].at("mental"), e.compatibility[2]);
        EXPECT_EQ(match[k].at("average"), e.compatibility[3]);
    }
}

// Row k of a table is the report of the date k days on: checked against separate runs.
TEST_F(ReportOutputTest, TableRowsAreTheReportsOfTheDaysThatFollow) {
    // Four days from 27/2/2024 cross the end of February in a leap year, so the dates must pass
    // through 29/2 before 1/3.
    const auto table = RunReport({"--date", "27/2/2024", "--days", "4", "--format", "json"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    const json days = json::parse(table.out).at("days");
    ASSERT_EQ(days.size(), 4u);
    const char* dates[] = {"27/2/2024", "28/2/2024", "29/2/2024", "1/3/2024"};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(JsonDate(days[k].at("date")), dates[k]);
        const auto single = RunReport({"--date", dates[k], "--format", "json"});
        ASSERT_EQ(single.exitCode, 0) << single.err;
        const json persons = json::parse(single.out).at("persons");
        ASSERT_EQ(days[k].at("persons").size(), persons.size());
        for (std::size_t p = 0; p < persons.size(); ++p) {
            const json& row = days[k].at("persons")[p];
            EXPECT_EQ(row.at("name"), persons[p].at("name"));
            EXPECT_EQ(row.at("days_lived"), persons[p].at("days_lived"));
            for (std::size_t c = 0; c < 3; ++c) {
                // A table row leaves out next_critical, so it is erased from a copy of the single
                // report's cycle. Comparing whole objects then also catches a key too many or too
                // few in the row.
                json expected = persons[p].at("cycles")[c];
                expected.erase("next_critical");
                EXPECT_EQ(row.at("cycles")[c], expected) << dates[k] << " " << p << " " << c;
            }
        }
    }

    const auto csv = RunReport({"--date", "27/2/2024", "--days", "4", "--format", "csv"});
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const auto records = ParseCsv(csv.out);
    ASSERT_EQ(records.size(), 5u) << csv.out;
    // The date, then value, trend and critical for each of three cycles of three persons: 1 + 27 =
    // 28 columns.
    ASSERT_EQ(records[0].size(), 1u + 3 * 3 * 3);
    EXPECT_EQ(records[0][1], "master physical");
    EXPECT_EQ(records[0][2], "master physical trend");
    EXPECT_EQ(records[0][27], "slave 2 mental critical");
    for (std::size_t k = 0; k < 4; ++k) {
        ASSERT_EQ(records[k + 1].size(), records[0].size());
        EXPECT_EQ(records[k + 1][0], dates[k]);
        // The last person's last cycle ends the row. Its block starts at 1 + 3 * (3 * 2 + 2) = 25,
        // so 25, 26 and 27 are its value, trend and critical; a column lost or added earlier would
        // shift them.
        const json& cycle = days[k].at("persons")[2].at("cycles")[2];
        EXPECT_EQ(records[k + 1][25], std::to_string(cycle.at("value").get<int>()));
        EXPECT_EQ(records[k + 1][26], cycle.at("trend").get<std::string>());
        EXPECT_EQ(records[k + 1][27], cycle.at("critical").get<bool>() ? "1" : "0");
    }

    const auto text = RunReport({"--date", "27/2/2024", "--days", "4"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The newline before and the space after tie the match to the start of a row; otherwise
    // 1/3/2024 could also be found inside a date such as 21/3/2024.
    EXPECT_NE(text.out.find("\n29/2/2024 "), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n1/3/2024 "), std::string::npos) << text.out;
}

TEST_F(ReportOutputTest, NamesFromTheCommandLineSurviveEveryFormat) {
    // Holds a letter outside ASCII, a comma and double quotes, so CSV must quote it and double its
    // quotes, and JSON must escape them.
    const std::string name = "Zoë, \"Z\"";
    const std::vector<std::string> args{"--date",   kFixedDate,  "--person", name + "=29/2/2000",
                                        "--person", "x=1/1/2000"};
    auto csvArgs = args;
    csvArgs.insert(csvArgs.end(), {"--format", "csv"});
    const auto csv = RunReport(csvArgs);
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    const auto records = ParseCsv(csv.out);
    // Persons given on the command line take the place of the store's: a header and two persons
    // with three records each make 7. The second person therefore starts at record 4.
    ASSERT_EQ(records.size(), 7u) << csv.out;
    EXPECT_EQ(records[1][1], name);
    EXPECT_EQ(records[1][2], "1") << "ad-hoc persons are shown";
    EXPECT_EQ(records[4][1], "x");

    auto jsonArgs = args;
    jsonArgs.insert(jsonArgs.end(), {"--format", "json"});
    const auto js = RunReport(jsonArgs);
    ASSERT_EQ(js.exitCode, 0) << js.err;
    const json doc = json::parse(js.out);
    EXPECT_EQ(doc.at("persons")[0].at("name"), name);
    // The first person named becomes the one the others are compared with, as the first of the
    // store does.
    EXPECT_EQ(doc.at("compatibility")[0].at("with"), name);

    const auto text = RunReport(args);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("compatibility with " + name), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("(off)"), std::string::npos) << text.out;
}

// What would end a record or a field is quoted: a bare CR too, which a reader taking CR, LF or
// CRLF as a line end would otherwise split the record at.
TEST(CsvFieldTest, QuotesWhatWouldEndASplitOrARecord) {
    // Inside the quotes only a quote changes, by being doubled; line breaks stay as they are. The
    // 8 characters of say "hi" become 12: two outer quotes and two doubled ones. An empty field
    // stays empty, without quotes.
    const struct {
        std::string text, field;
    } cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a\rb", "\"a\rb\""},
        {"a\nb", "\"a\nb\""},
        {"a\r\nb", "\"a\r\nb\""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvField(c.text), c.field) << c.text;
    }
}

// A name beginning as a formula does is kept as text by a spreadsheet; numbers stay numbers, and
// JSON, whose readers take no formulas, keeps the name as typed.
TEST_F(ReportOutputTest, CsvNamesCannotBeFormulas) {
    // The names cover each first character that gets the mark: =, +, -, @, tab and CR. The last
    // one also holds quotes, so marking and CSV quoting have to work together.
    for (const std::string name :
         {"=1+1", "+1", "-1", "@SUM(A1)", "\tx", "\rx", "=HYPERLINK(\"x\")"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> args{"--date",   kFixedDate, "--person", name + "=29/2/2000",
                                            "--format", "csv"};
        const auto csv = RunReport(args);
        ASSERT_EQ(csv.exitCode, 0) << csv.err;
        const auto records = ParseCsv(csv.out);
        ASSERT_EQ(records.size(), 4u) << csv.out;
        // ParseCsv has already undone the quoting, so the apostrophe is part of the field's
        // content and stands before the name's own first character.
        EXPECT_EQ(records[1][1], "'" + name);
        auto tableArgs = args;
        tableArgs.insert(tableArgs.end(), {"--days", "1"});
        const auto table = ParseCsv(RunReport(tableArgs).out);
        ASSERT_EQ(table.size(), 2u);
        // In the table of days the name opens a column heading, so the heading needs the mark just
        // as the person column does.
        EXPECT_EQ(table[0][1], "'" + name + " physical");

        auto jsonArgs = args;
        // Relies on the format's value being the last of args; an option added after it would be
        // overwritten instead.
        jsonArgs.back() = "json";
        EXPECT_EQ(json::parse(RunReport(jsonArgs).out).at("persons")[0].at("name"), name);
    }
    // A negative value is a number, not a name: no mark.
    const auto csv = RunReport({"--date", kFixedDate, "--format", "csv"});
    const auto records = ParseCsv(csv.out);
    ASSERT_GT(records.size(), 1u);
    bool negative = false;
    for (const auto& record : records) {
        // Column 7 is the value. The header's own text there begins with neither sign, so it can
        // stay in the loop.
        negative = negative || record[7].rfind("-", 0) == 0;
        EXPECT_NE(record[7].rfind("'", 0), 0u) << record[7];
    }
    // Without at least one negative value the loop would prove nothing about them; slave 2
    // supplies two of -62.
    EXPECT_TRUE(negative) << "the fixed store has a falling value below the line";
}

// Control characters of a name are shown escaped, as the error lines show them, so a name
// cannot retitle or clear the terminal; columns line up by what the terminal shows.
TEST_F(ReportOutputTest, TextNamesAreEscapedAndAlignedByDisplayWidth) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"\x1b]0;pwned\x07", "\\x1b]0;pwned\\x07"},
        {"a\x1b[2Jb", "a\\x1b[2Jb"},
        {"tab\there", "tab\\there"},
        {"del\x7f", "del\\x7f"},
        {"c1\xc2\x9b", "c1\\u009b"},  // U+009B, a CSI of its own
        {"bad\xff", "bad\\xff"},
        {"back\\slash", "back\\\\slash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // "0" is not passed on: it stands for the default report without --days, so each name is
        // checked in both layouts.
        for (const char* days : {"0", "2"}) {
            std::vector<std::string> args{
                "--date", kFixedDate, "--person", c.name + "=29/2/2000", "--person", "x=1/1/2000"};
            if (std::string(days) != "0") {
                args.insert(args.end(), {"--days", days});
            }
            const auto text = RunReport(args);
            ASSERT_EQ(text.exitCode, 0) << text.err;
            EXPECT_NE(text.out.find(c.shown), std::string::npos) << text.out;
            // The bytes are taken as unsigned because a plain char may be negative, which would
            // make UTF-8 bytes look like control characters. Bytes from 0x80 up pass here, so
            // U+009B is caught only by the search for its escaped form above.
            for (unsigned char byte : text.out) {
                EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7F)) << int(byte);
            }
        }
    }

    // Two persons with the same birth date: their rows differ only in the name, when the names
    // take the same columns on a terminal (wide characters two, a combining mark none).
    const auto rowOf = [](const std::string& out, const std::string& name) {
        const std::size_t start = out.find("\n" + name);
        return start == std::string::npos
                   ? std::string()
                   : out.substr(start + 1 + name.size(),
                                out.find('\n', start + 1) - start - 1 - name.size());
    };
    // Each name takes four columns, like abcd, but a different number of bytes: two wide
    // characters, two wide emoji, and four letters with a combining mark that adds no width.
    // Padding by bytes or by code points would break the match.
    for (const std::string wide : {"山田", "🙂🙂", "éeé\u0301e"}) {
        SCOPED_TRACE(wide);
        const auto text = RunReport(
            {"--date", kFixedDate, "--person", "abcd=1/1/2000", "--person", wide + "=1/1/2000"});
        ASSERT_EQ(text.exitCode, 0) << text.err;
        EXPECT_EQ(rowOf(text.out, wide), rowOf(text.out, "abcd")) << text.out;
        // Two names not found would also compare equal, as two empty strings; this rules that out.
        EXPECT_NE(rowOf(text.out, "abcd"), "");
        // The first name stands over a block of 19 columns with a gap of 2 after it, so abcd is
        // followed by 19 - 4 + 2 = 17 spaces. The last name is followed directly by the newline,
        // without padding.
        const auto table = RunReport({"--date", kFixedDate, "--days", "1", "--person",
                                      "abcd=1/1/2000", "--person", wide + "=1/1/2000"});
        // The headings' line: each name over its three value columns (5 + 2 + 5 + 2 + 5).
        EXPECT_NE(table.out.find("abcd" + std::string(17, ' ') + wide + "\n"), std::string::npos)
            << table.out;
    }
}

}  // namespace
