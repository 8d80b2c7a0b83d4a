// The calendar file read back with libical: every critical day one event, stable UIDs, and
// names escaped and folded as RFC 5545 asks.
#include <gtest/gtest.h>
#include <libical/ical.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "independent_cycles.h"
#include "registry_fixture.h"
#include "report_process.h"
#include "store_files.h"

namespace {

using report_test::Chrono;
using report_test::Critical;
using report_test::RunReport;
using report_test::Value;
using std::chrono::days;
using std::chrono::sys_days;

// Runs parallel to kPeriods: the same index gives a cycle's name and its length, so the two must
// be reordered together.
constexpr const char* kCycleNames[] = {"physical", "emotional", "mental"};
constexpr int kPeriods[] = {23, 28, 33};

// One VALARM as read back, with the trigger reduced to seconds so that a test can compare it with
// a time of day.
struct Alarm {
    std::string action;
    std::string description;
    int triggerSeconds = -1;  // from the event's start; -1 when the trigger is not a duration
};

// One VEVENT in plain values that outlive the libical tree. The start is text without leading
// zeros, the form DateOf gives, so that found and expected events compare as strings.
struct Event {
    std::vector<Alarm> alarms;
    std::string uid;
    std::string summary;
    std::string description;
    std::string start;  // D/M/Y
    bool allDay = false;
    bool stamped = false;
};

struct Calendar {
    bool parsed = false;
    int errors = 0;
    std::string version;
    std::string prodid;
    std::vector<Event> events;
};

// Parses the text and copies what the tests look at. When there is no VCALENDAR at the root the
// result keeps parsed false and no events, so tests assert parsed before trusting an empty list.
Calendar ReadCalendar(const std::string& text) {
    Calendar calendar;
    icalcomponent* root = icalparser_parse_string(text.c_str());
    if (root == nullptr || icalcomponent_isa(root) != ICAL_VCALENDAR_COMPONENT) {
        if (root != nullptr) {
            icalcomponent_free(root);
        }
        return calendar;
    }
    calendar.parsed = true;
    // libical keeps going after a bad line and notes the error inside the tree, so a root that
    // parsed can still hold errors; the tests expect 0 here.
    calendar.errors = icalcomponent_count_errors(root);
    if (icalproperty* p = icalcomponent_get_first_property(root, ICAL_VERSION_PROPERTY)) {
        calendar.version = icalproperty_get_version(p);
    }
    if (icalproperty* p = icalcomponent_get_first_property(root, ICAL_PRODID_PROPERTY)) {
        calendar.prodid = icalproperty_get_prodid(p);
    }
    for (icalcomponent* e = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
         e != nullptr; e = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
        Event event;
        // A missing property comes back as null, which std::string cannot be built from; an empty
        // text then fails the comparisons instead.
        event.uid = icalcomponent_get_uid(e) ? icalcomponent_get_uid(e) : "";
        event.summary = icalcomponent_get_summary(e) ? icalcomponent_get_summary(e) : "";
        event.description =
            icalcomponent_get_description(e) ? icalcomponent_get_description(e) : "";
        const icaltimetype start = icalcomponent_get_dtstart(e);
        event.allDay = icaltime_is_date(start) != 0;
        event.start = std::to_string(start.day) + "/" + std::to_string(start.month) + "/" +
                      std::to_string(start.year);
        const icalproperty* stamp = icalcomponent_get_first_property(e, ICAL_DTSTAMP_PROPERTY);
        // DTSTAMP has to be present and in UTC to count.
        event.stamped = stamp != nullptr && icaltime_is_utc(icalproperty_get_dtstamp(stamp)) != 0;
        for (icalcomponent* a = icalcomponent_get_first_component(e, ICAL_VALARM_COMPONENT);
             a != nullptr; a = icalcomponent_get_next_component(e, ICAL_VALARM_COMPONENT)) {
            Alarm alarm;
            if (icalproperty* p = icalcomponent_get_first_property(a, ICAL_ACTION_PROPERTY)) {
                alarm.action = icalproperty_get_value_as_string(p);
            }
            if (icalproperty* p = icalcomponent_get_first_property(a, ICAL_DESCRIPTION_PROPERTY)) {
                alarm.description = icalproperty_get_description(p);
            }
            // A trigger is either an absolute time or a duration, and a duration may be counted
            // from the event's end. Only a duration from the start is stored; the other kinds
            // leave -1, which matches no expected time.
            if (icalproperty* p = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY)) {
                const icaltriggertype trigger = icalproperty_get_trigger(p);
                const bool related_end =
                    icalproperty_get_first_parameter(p, ICAL_RELATED_PARAMETER) != nullptr &&
                    icalparameter_get_related(icalproperty_get_first_parameter(
                        p, ICAL_RELATED_PARAMETER)) == ICAL_RELATED_END;
                if (icaltime_is_null_time(trigger.time) && !related_end) {
                    alarm.triggerSeconds = icaldurationtype_as_int(trigger.duration);
                }
            }
            event.alarms.push_back(alarm);
        }
        calendar.events.push_back(event);
    }
    // Frees the whole tree with its components and the strings they own. This is possible only now
    // that everything needed has been copied into std::string.
    icalcomponent_free(root);
    return calendar;
}

// Tells whether a line holds whole characters, by its lead and continuation bytes. A fold inside ë
// (C3 AB) fails on both sides: the first line ends before the length C3 announces, and the next
// has AB where a lead byte should be.
bool ValidUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// CRLF after every line and nowhere else, no line over 75 octets, each line whole UTF-8 (a fold
// never splits a character). Returns the lines, or a message in `fault`.
std::vector<std::string> PhysicalLines(const std::string& text, std::string& fault) {
    // Only the latest bad line stays in fault. An empty text gives no lines and no fault, so a
    // caller that needs content must check for it.
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find("\r\n", from);
        if (end == std::string::npos) {
            fault = "the text does not end in CRLF";
            return lines;
        }
        const std::string line = text.substr(from, end - from);
        // The line was cut at the first CRLF, so a CR or LF still in it stands alone.
        if (line.find_first_of("\r\n") != std::string::npos) {
            fault = "a bare CR or LF in: " + line;
        } else if (line.size() > 75) {
            // The CRLF is not counted, but the space that opens a folded line is.
            fault = "longer than 75 octets: " + line;
        } else if (!ValidUtf8(line)) {
            fault = "a character split by a fold: " + line;
        }
        lines.push_back(line);
        from = end + 2;
    }
    return lines;
}

// Only positive values need a sign added, since std::to_string writes the minus itself: +5%, 0%,
// -5%.
std::string Signed(long value) {
    return (value > 0 ? "+" : "") + std::to_string(value) + "%";
}

std::string DateOf(sys_days when) {
    return DateText(report_test::Civil(when));
}

struct Birth {
    std::string name;
    int day, month, year;
};

// (date, summary, description) of every critical day of each person over `count` days.
std::vector<std::tuple<std::string, std::string, std::string>> ExpectedEvents(
    const std::vector<Birth>& births, sys_days from, int count) {
    std::vector<std::tuple<std::string, std::string, std::string>> expected;
    for (int k = 0; k < count; ++k) {
        const sys_days when = from + days{k};
        for (const Birth& b : births) {
            // Negative for the days before a birth; the cycles run on backwards, so those days
            // have critical days too.
            const long lived = (when - Chrono(b.day, b.month, b.year)).count();
            std::string description;
            // The description covers all three cycles and must be complete before the second loop,
            // because each event of that day carries the same text. On the day of birth all three
            // lines end in "rising, critical" and three events follow.
            for (int c = 0; c < 3; ++c) {
                const double now = Value(lived, kPeriods[c]);
                description += std::string(c > 0 ? "\n" : "") + kCycleNames[c] + ": " +
                               Signed(std::lround(100.0 * now)) + ", " +
                               (Value(lived + 1, kPeriods[c]) > now ? "rising" : "falling") +
                               (Critical(lived, kPeriods[c]) ? ", critical" : "");
            }
            for (int c = 0; c < 3; ++c) {
                if (Critical(lived, kPeriods[c])) {
                    expected.emplace_back(DateOf(when),
                                          b.name + ": " + kCycleNames[c] + " critical day",
                                          description);
                }
            }
        }
    }
    // Sorts by the text of the date, so 10/1/2028 comes before 2/1/2028. That is no calendar
    // order, but Found sorts the same way, and the order in the file then does not matter.
    std::sort(expected.begin(), expected.end());
    return expected;
}

// Brings the parsed events into the form of ExpectedEvents. Duplicates are kept, so an event
// written twice makes the lists differ.
std::vector<std::tuple<std::string, std::string, std::string>> Found(const Calendar& calendar) {
    std::vector<std::tuple<std::string, std::string, std::string>> found;
    for (const Event& e : calendar.events) {
        found.emplace_back(e.start, e.summary, e.description);
    }
    std::sort(found.begin(), found.end());
    return found;
}

class IcsTest : public registry_test::RegistryTest {};

// Over a range that holds 29/2/2028, for a leap-day birth, one before and one after the date.
TEST_F(IcsTest, EveryCriticalDayIsOneAllDayEvent) {
    // The third birth falls inside the range, which therefore holds days before it, the day itself
    // and days after.
    const std::vector<Birth> births{
        {"leap", 29, 2, 1980}, {"ann", 26, 7, 1975}, {"later", 10, 1, 2028}};
    std::vector<std::string> args{"--format", "ics", "--date", "1/12/2027", "--days", "400"};
    for (const Birth& b : births) {
        args.insert(args.end(),
                    {"--person", b.name + "=" + std::to_string(b.day) + "/" +
                                     std::to_string(b.month) + "/" + std::to_string(b.year)});
    }
    const auto run = RunReport(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string fault;
    const auto lines = PhysicalLines(run.out, fault);
    EXPECT_EQ(fault, "");
    // front and back need at least one line, and an empty output would have passed PhysicalLines
    // without a fault.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "BEGIN:VCALENDAR");
    EXPECT_EQ(lines.back(), "END:VCALENDAR");

    const Calendar calendar = ReadCalendar(run.out);
    ASSERT_TRUE(calendar.parsed) << run.out.substr(0, 500);
    EXPECT_EQ(calendar.errors, 0);
    EXPECT_EQ(calendar.version, "2.0");
    // rfind with position 0 looks only at the start, so this asks for the prefix and leaves the
    // rest of the identifier open.
    EXPECT_EQ(calendar.prodid.rfind("-//Wavecycle//wavecycle-report ", 0), 0u) << calendar.prodid;
    for (const Event& e : calendar.events) {
        EXPECT_TRUE(e.allDay) << e.uid;
        EXPECT_TRUE(e.stamped) << e.uid;
    }
    const auto expected = ExpectedEvents(births, Chrono(1, 12, 2027), 400);
    // A cycle has two critical days in each period, so even one 33-day cycle per person gives
    // about 3 * 400 * 2 / 33 = 72 events. The bound keeps the comparison below from passing on a
    // nearly empty list.
    EXPECT_GT(expected.size(), 3u * 400 * 2 / 33);
    EXPECT_EQ(Found(calendar), expected);
    // Looks in the expected list, which the check above has already compared with the calendar, so
    // a hit here holds for both.
    EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](const auto& e) {
        return std::get<0>(e) == "29/2/2028";
    })) << "a critical day on the leap day itself";
    // Checked in the raw text because the parsed event no longer shows how the property was
    // written.
    EXPECT_NE(run.out.find("\r\nDTSTART;VALUE=DATE:20280229\r\n"), std::string::npos);
}

TEST_F(IcsTest, UidsStayTheSameFromRunToRunAndDifferWithinOne) {
    WriteFile(report_test::kFixedStore);
    // Uses EXPECT because ASSERT returns without a value, which a lambda that returns a list does
    // not allow. UIDs come back in file order, so comparing two runs compares the order as well.
    const auto uids = [](const std::vector<std::string>& args) {
        const auto run = RunReport(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<std::string> found;
        for (const Event& e : ReadCalendar(run.out).events) {
            found.push_back(e.uid);
        }
        return found;
    };
    const auto first = uids({"--format", "ics", "--date", "14/3/2025"});
    const auto second = uids({"--format", "ics", "--date", "14/3/2025"});
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);
    // A set drops repeats, so equal sizes mean that no UID occurs twice in the run.
    EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), first.size());
    // A later range names the days they share alike.
    const auto later = uids({"--format", "ics", "--date", "14/9/2025"});
    const std::set<std::string> before(first.begin(), first.end());
    const auto shared =
        std::count_if(later.begin(), later.end(), [&](const auto& u) { return before.count(u); });
    // The second range starts half a year later: its first half overlaps the first range and the
    // rest lies beyond it. So some UIDs must be known already, but not all of them.
    EXPECT_GT(shared, 0);
    EXPECT_LT(shared, static_cast<long>(later.size()));
    // Another birth date is another person, whatever the name.
    const auto other =
        uids({"--format", "ics", "--date", "14/3/2025", "--person", "master=27/7/1975"});
    for (const auto& u : other) {
        EXPECT_EQ(before.count(u), 0u) << u;
    }
}

TEST_F(IcsTest, NamesAreEscapedFoldedWholeAndKeptAsTyped) {
    // The name takes 81 octets in UTF-8, more than a line may hold, so its summary has to be
    // folded. Many of its letters take two octets, which gives a fold chances to split one.
    const std::string name = "Zoë, Ægir; Łukasz Øre Ñandú Ğüşiö Çelik Åsa Þór Ærø Ōsaka Ülkü";
    const auto run = RunReport({"--format", "ics", "--date", "1/1/2025", "--days", "30", "--person",
                                name + "=29/2/2000", "--person", "odd\x01\xff\nline=1/1/2000"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string fault;
    PhysicalLines(run.out, fault);
    EXPECT_EQ(fault, "");
    // Searches only the beginning of the name, which lies before the first fold; further on the
    // raw text would be broken by CRLF and a space.
    EXPECT_NE(run.out.find("\r\nSUMMARY:Zoë\\, Ægir\\; Łukasz"), std::string::npos);
    EXPECT_NE(run.out.find("\r\nSUMMARY:odd\xEF\xBF\xBD\xEF\xBF\xBD\\nline: "), std::string::npos)
        << "control and stray bytes as U+FFFD, a line break escaped";
    const Calendar calendar = ReadCalendar(run.out);
    ASSERT_TRUE(calendar.parsed);
    EXPECT_EQ(calendar.errors, 0);
    int named = 0;
    for (const Event& e : calendar.events) {
        // libical has undone the folds and escapes here, so the name must match what was typed,
        // byte for byte. The other person's name returns with its line break, but with U+FFFD for
        // the two replaced bytes.
        if (e.summary.rfind(name + ": ", 0) == 0) {
            ++named;
            EXPECT_TRUE(e.summary.ends_with(" critical day")) << e.summary;
        } else {
            EXPECT_EQ(e.summary.rfind("odd\xEF\xBF\xBD\xEF\xBF\xBD\nline: ", 0), 0u) << e.summary;
        }
    }
    // Without this, a calendar holding only the other person would pass the loop.
    EXPECT_GT(named, 0);
}

// Stored dates that do not exist count on as in the table of every other format.
TEST_F(IcsTest, StoredDatesCountAsTheTableCountsThem) {
    WriteFile(
        report_test::StoreText("\"Day_1\"=\"31/2/1980\"\n\"disp_1\"=\"1\"\n"
                               "\"Day_2\"=\"5/20/1990\"\n\"disp_2\"=\"1\"\n"));
    // Both runs share the range and the store, so only the format differs between the two outputs
    // compared.
    const std::vector<std::string> range{"--date", "14/3/2025", "--days", "60"};
    auto icsArgs = range;
    icsArgs.insert(icsArgs.end(), {"--format", "ics"});
    const auto ics = RunReport(icsArgs);
    ASSERT_EQ(ics.exitCode, 0) << ics.err;
    auto csvArgs = range;
    csvArgs.insert(csvArgs.end(), {"--format", "csv"});
    const auto csv = RunReport(csvArgs);
    ASSERT_EQ(csv.exitCode, 0) << csv.err;

    // The CSV's header names "<person> <cycle> critical"; no field here needs quotes.
    std::vector<std::vector<std::string>> records;
    std::istringstream lines(csv.out);
    for (std::string line; std::getline(lines, line);) {
        // getline removes the LF but leaves the CR, which would otherwise cling to the last field
        // and spoil both the header test and the comparison with "1".
        line.pop_back();  // CR
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');) {
            fields.push_back(cell);
        }
        records.push_back(fields);
    }
    // One header and 60 days.
    ASSERT_EQ(records.size(), 61u);
    std::vector<std::pair<std::string, std::string>> fromTable;
    for (std::size_t column = 0; column < records[0].size(); ++column) {
        const std::string& head = records[0][column];
        if (!head.ends_with(" critical")) {
            continue;
        }
        for (std::size_t r = 1; r < records.size(); ++r) {
            if (records[r][column] == "1") {
                // Cuts the 9 characters of " critical" off the heading and adds the ending of a
                // summary, so "ann physical critical" becomes "ann physical critical day".
                fromTable.emplace_back(records[r][0],
                                       head.substr(0, head.size() - 9) + " critical day");
            }
        }
    }
    std::vector<std::pair<std::string, std::string>> fromCalendar;
    for (const Event& e : ReadCalendar(ics.out).events) {
        std::string summary = e.summary;
        // The summary has a colon after the name where the heading has only a space: "ann:
        // physical critical day" becomes "ann physical critical day".
        summary.replace(summary.find(": "), 2, " ");
        fromCalendar.emplace_back(e.start, summary);
    }
    std::sort(fromTable.begin(), fromTable.end());
    std::sort(fromCalendar.begin(), fromCalendar.end());
    // Two empty lists would be equal too. Two persons over 60 days have about 25 critical days
    // between them.
    EXPECT_GT(fromTable.size(), 20u);
    EXPECT_EQ(fromCalendar, fromTable);
}

// A year from the date unless --days says otherwise, and within the years a calendar takes.
TEST_F(IcsTest, TheRangeIsAYearAndEndsWithYear3000) {
    // Returns the start days as sys_days rather than text, so that sorting follows the calendar
    // and front and back are the earliest and latest event.
    const auto starts = [](const std::vector<std::string>& args) {
        const auto run = RunReport(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<sys_days> found;
        for (const Event& e : ReadCalendar(run.out).events) {
            EXPECT_TRUE(e.allDay) << e.start;
            int d = 0, m = 0, y = 0;
            std::sscanf(e.start.c_str(), "%d/%d/%d", &d, &m, &y);
            found.push_back(Chrono(d, m, y));
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto year = starts({"--format", "ics", "--date", "14/3/2025", "--person", "a=1/1/2000"});
    ASSERT_FALSE(year.empty());
    EXPECT_GE(year.front(), Chrono(14, 3, 2025));
    // 365 days counted from 14/3/2025 end on 13/3/2026, the date itself being the first.
    EXPECT_LE(year.back(), Chrono(13, 3, 2026));
    // Critical days of one cycle lie at most 17 days apart, even at 33 days, so a full year must
    // have an event in its last month.
    EXPECT_GE(year.back(), Chrono(13, 2, 2026));

    const auto last = starts({"--format", "ics", "--date", "1/12/3000", "--person", "a=1/1/3000"});
    ASSERT_FALSE(last.empty());
    // A year from 1/12/3000 would run into 3001; the range has to stop at the end of December. The
    // lower bound below shows that it still reaches the second half of that month.
    EXPECT_LE(last.back(), Chrono(31, 12, 3000));
    EXPECT_GE(last.back(), Chrono(15, 12, 3000));

    const auto first =
        starts({"--format", "ics", "--date", "1/1/1", "--days", "1", "--person", "a=1/1/1"});
    // Three events, one for each cycle, all on the single day of the range.
    EXPECT_EQ(first, std::vector<sys_days>(3, Chrono(1, 1, 1))) << "born that day: all critical";
}

TEST_F(IcsTest, AnAlarmAtTheGivenTimeOnEachEventsDayAndNoneWithout) {
    const std::vector<std::string> base{"--format", "ics",         "--date",   "1/1/2025",
                                        "--days",   "60",          "--person", "ann=26/7/1975",
                                        "--person", "bo=29/2/1980"};
    struct Case {
        std::string at;
        int seconds;
    };
    // An hour may have one digit. The seconds count from midnight, so 23:59 is 23 * 3600 + 59 * 60
    // = 86340.
    for (const Case& c :
         {Case{"7:30", 7 * 3600 + 30 * 60}, Case{"00:00", 0}, Case{"23:59", 86340}}) {
        std::vector<std::string> args = base;
        args.insert(args.end(), {"--alarm", c.at});
        const auto run = RunReport(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Calendar calendar = ReadCalendar(run.out);
        ASSERT_TRUE(calendar.parsed);
        EXPECT_EQ(calendar.errors, 0) << c.at;
        // The checks sit in a loop over events, so an empty calendar would pass them all.
        ASSERT_GT(calendar.events.size(), 10u);
        for (const Event& e : calendar.events) {
            ASSERT_EQ(e.alarms.size(), 1u) << e.uid;
            EXPECT_EQ(e.alarms[0].action, "DISPLAY") << e.uid;
            EXPECT_EQ(e.alarms[0].description, e.summary) << e.uid;
            // An all-day event starts at midnight, so the offset from its start is the time of day
            // itself.
            EXPECT_EQ(e.alarms[0].triggerSeconds, c.seconds) << c.at << " " << e.uid;
        }
    }
    const auto plain = RunReport(base);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    for (const Event& e : ReadCalendar(plain.out).events) {
        EXPECT_TRUE(e.alarms.empty()) << e.uid;
    }
    // A time that is not one, and an alarm without a calendar.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--format", "ics", "--alarm", "24:00"},
          {"--format", "ics", "--alarm", "7"},
          {"--format", "ics", "--alarm", "7:5"},
          {"--format", "ics", "--alarm", "-1:30"},
          {"--alarm", "07:30"}}) {
        const auto run = RunReport(bad);
        // Refused arguments end with exit code 2 and nothing on standard output, so no partial
        // calendar is written; the reason goes to standard error and names the option.
        EXPECT_EQ(run.exitCode, 2) << bad.back();
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("wavecycle-report: --alarm: ", 0), 0u) << run.err;
    }
}

}  // namespace
