// Which reminders are due and what they say, worked out apart from the program: a person on
// their birthday has every cycle critical, and then each cycle again at its half and its end.
#include <gtest/gtest.h>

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

TEST(Reminders, SummaryAndBodySayWhoWhenWhichCyclesAndTheirValues) {
    // Born 29/2/1980: on 14/3/2025 emotional crosses (0%, falling), the next day mental (-10%),
    // and on 21/3 physical (-14%), as the report's own table shows them.
    const Person leap = Born("slave 1", 29, 2, 1980);
    const auto due = DueReminders({2025, 3, 14}, {leap}, 7);
    ASSERT_EQ(due.size(), 3u);
    EXPECT_EQ(ReminderSummary(due[0]), "slave 1: critical day today");
    EXPECT_EQ(ReminderBody(due[0]), "emotional: 0%, falling");
    EXPECT_EQ(ReminderSummary(due[1]), "slave 1: critical day tomorrow");
    EXPECT_EQ(ReminderBody(due[1]), "mental: -10%, falling");
    EXPECT_EQ(ReminderSummary(due[2]), "slave 1: critical day on 21/3/2025");
    EXPECT_EQ(ReminderBody(due[2]), "physical: -14%, falling");

    const auto birthday = DueReminders({2000, 1, 1}, {Born("a", 1, 1, 2000)}, 0);
    ASSERT_EQ(birthday.size(), 1u);
    EXPECT_EQ(ReminderBody(birthday[0]),
              "physical: 0%, rising\nemotional: 0%, rising\nmental: 0%, rising");
}

TEST(Reminders, LateDatesStopAtTheLastDateTheReportTakes) {
    // Twelve days are left in the year: the physical cycle has a critical day among them.
    const CivilDate today{2147483647, 12, 20};
    const auto due = DueReminders(today, {Born("p", 1, 1, -2147483647 - 1)}, kMaxAheadDays);
    ASSERT_FALSE(due.empty());
    for (const Reminder& r : due) {
        EXPECT_EQ(r.date, AddDays(today, r.daysAhead));
        EXPECT_LE(r.daysAhead, 11) << ReminderSummary(r);
    }
}

}  // namespace
