// Which reminders are due and what they say, worked out apart from the program: a person on
// their birthday has every cycle critical, and then each cycle again at its half and its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "report/notify.h"

namespace {

Person Born(const std::string& name, std::int32_t day, std::int32_t month, std::int32_t year,
            bool shown = true) {
    Person person;
    person.name = name;
    person.shown = shown;
    person.day = day;
    person.month = month;
    person.year = year;
    return person;
}

std::vector<Cycle> CyclesOf(const Reminder& reminder) {
    std::vector<Cycle> cycles;
    for (const CycleReading& reading : reminder.cycles) {
        cycles.push_back(reading.cycle);
    }
    return cycles;
}

TEST(Reminders, OnePerPersonAndDayInDayOrderForShownPersonsOnly) {
    using enum Cycle;
    const CivilDate today{2000, 1, 1};
    // "b" is born a day later, so each of b's days falls one day after a's; "off" is hidden.
    const auto due = DueReminders(
        today, {Born("a", 1, 1, 2000), Born("off", 1, 1, 2000, false), Born("b", 2, 1, 2000)},
        kMaxAheadDays);
    struct Expected {
        const char* name;
        std::int32_t daysAhead;
        CivilDate date;
        std::vector<Cycle> cycles;
    };
    const std::vector<Expected> expected{
        {"a", 0, {2000, 1, 1}, {Physical, Emotional, Mental}},
        {"b", 1, {2000, 1, 2}, {Physical, Emotional, Mental}},
        {"a", 12, {2000, 1, 13}, {Physical}},  // 23 is odd: the crossing day ends past the half
        {"b", 13, {2000, 1, 14}, {Physical}},
        {"a", 14, {2000, 1, 15}, {Emotional}},
        {"b", 15, {2000, 1, 16}, {Emotional}},
        {"a", 17, {2000, 1, 18}, {Mental}},
        {"b", 18, {2000, 1, 19}, {Mental}},
        {"a", 23, {2000, 1, 24}, {Physical}},
        {"b", 24, {2000, 1, 25}, {Physical}},
        {"a", 28, {2000, 1, 29}, {Emotional}},
        {"b", 29, {2000, 1, 30}, {Emotional}},
    };
    ASSERT_EQ(due.size(), expected.size());
    for (std::size_t i = 0; i < due.size(); ++i) {
        EXPECT_EQ(due[i].name, expected[i].name) << i;
        EXPECT_EQ(due[i].daysAhead, expected[i].daysAhead) << i;
        EXPECT_EQ(due[i].date, expected[i].date) << i;
        EXPECT_EQ(CyclesOf(due[i]), expected[i].cycles) << i;
    }
}

TEST(Reminders, AheadBoundsTheDaysAndZeroMeansTodayOnly) {
    const Person a = Born("a", 1, 1, 2000);
    EXPECT_EQ(DueReminders({2000, 1, 1}, {a}, 0).size(), 1u);
    EXPECT_TRUE(DueReminders({2000, 1, 2}, {a}, 10).empty()) << "days 1 to 11 after a birth";
    ASSERT_EQ(DueReminders({2000, 1, 2}, {a}, 11).size(), 1u);
    EXPECT_EQ(DueReminders({2000, 1, 2}, {a}, 11)[0].daysAhead, 11);
    EXPECT_TRUE(DueReminders({2000, 1, 1}, {Born("off", 1, 1, 2000, false)}, 30).empty());
    EXPECT_TRUE(DueReminders({2000, 1, 1}, {}, 30).empty());
}

TEST(Reminders, OneLineADayAndPersonSayingWhenWhoAndWhichCycles) {
    // Born 29/2/1980: on 14/3/2025 emotional crosses, the next day mental, and on 21/3 physical.
    const Person leap = Born("slave 1", 29, 2, 1980);
    const auto due = DueReminders({2025, 3, 14}, {leap}, 7);
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(ReminderLine(due[0]), "today \u2014 slave 1: emotional");
    EXPECT_EQ(ReminderLine(due[1]), "tomorrow \u2014 slave 1: mental");
    EXPECT_EQ(ReminderLine(due[2]), "21/3/2025 \u2014 slave 1: physical");
    EXPECT_EQ(RemindersBody(due, false),
              "today \u2014 slave 1: emotional\ntomorrow \u2014 slave 1: mental\n"
              "21/3/2025 \u2014 slave 1: physical\n"
              "On a critical day a curve crosses its middle line.");

    const auto birthday = DueReminders({2000, 1, 1}, {Born("a", 1, 1, 2000)}, 0);
    ASSERT_EQ(birthday.size(), 1u);
    EXPECT_EQ(ReminderLine(birthday[0]), "today \u2014 a: physical, emotional, mental");

    EXPECT_EQ(RemindersSummary(0), "Critical days today");
    EXPECT_EQ(RemindersSummary(1), "Critical days today and tomorrow");
    EXPECT_EQ(RemindersSummary(30), "Critical days in the next 30 days");
}

TEST(Reminders, TheBodyStopsAtAScreenfulAndCountsTheRest) {
    const std::vector<Person> three{Born("a", 1, 1, 2000), Born("b", 2, 1, 2000),
                                    Born("c", 3, 1, 2000)};
    struct Case {
        std::int32_t ahead;
        std::size_t due;
        const char* last;  // the line before the explanation
    };
    // Each one's days are a's of the first test shifted by 0, 1 and 2: 7 fall in days 0 to 14.
    for (const Case& c : {Case{2, 3, "3/1/2000 \u2014 c: physical, emotional, mental"},
                          Case{15, 8, "16/1/2000 \u2014 b: emotional"},
                          Case{16, 9, "and 1 more day"}, Case{30, 18, "and 10 more days"}}) {
        const auto due = DueReminders({2000, 1, 1}, three, c.ahead);
        ASSERT_EQ(due.size(), c.due) << c.ahead;
        const std::string body = RemindersBody(due, false);
        std::vector<std::string> lines;
        for (std::size_t from = 0; from <= body.size();) {
            const std::size_t end = std::min(body.find('\n', from), body.size());
            lines.push_back(body.substr(from, end - from));
            from = end + 1;
        }
        EXPECT_EQ(lines.size(),
                  std::min(c.due, kMaxReminderLines) + (c.due > kMaxReminderLines ? 1 : 0) + 1)
            << body;
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], c.last) << body;
        EXPECT_EQ(lines.back(), "On a critical day a curve crosses its middle line.");
    }
}

TEST(Reminders, NamesAreRepairedAndEscapedForMarkupOnly) {
    const auto line = [](const std::string& name, bool markup) {
        const std::string body =
            RemindersBody(DueReminders({2000, 1, 1}, {Born(name, 1, 1, 2000)}, 0), markup);
        return body.substr(0, body.find('\n'));
    };
    const std::string tail = ": physical, emotional, mental";
    EXPECT_EQ(line("a&b<c>", false), "today \u2014 a&b<c>" + tail);
    EXPECT_EQ(line("a&b<c>", true), "today \u2014 a&amp;b&lt;c&gt;" + tail);
    // Invalid UTF-8 and control characters become U+FFFD, as in the other formats; a line
    // break would make a line of its own.
    EXPECT_EQ(line("x\xff\xfey", false), "today \u2014 x\uFFFD\uFFFDy" + tail);
    EXPECT_EQ(line("x\xc3", false), "today \u2014 x\uFFFD" + tail);
    EXPECT_EQ(line("a\nb\x1b", false), "today \u2014 a\uFFFDb\uFFFD" + tail);
    EXPECT_EQ(line("\u00e9\u4e2d", false), "today \u2014 \u00e9\u4e2d" + tail);
}

TEST(Reminders, LateDatesStopAtTheLastDateTheReportTakes) {
    // Twelve days are left in the year: the physical cycle has a critical day among them.
    const CivilDate today{2147483647, 12, 20};
    const auto due = DueReminders(today, {Born("p", 1, 1, -2147483647 - 1)}, kMaxAheadDays);
    ASSERT_FALSE(due.empty());
    for (const Reminder& r : due) {
        EXPECT_EQ(r.date, AddDays(today, r.daysAhead));
        EXPECT_LE(r.daysAhead, 11) << ReminderLine(r);
    }
}

}  // namespace
