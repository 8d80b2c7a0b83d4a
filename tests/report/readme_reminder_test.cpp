// The README's reminder example is the one the program sends for the examples' persons.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "report/notify.h"

namespace {

// The lines of the first code block after the README line that holds marker, each ended by a
// line break; empty when there is none.
std::string BlockAfter(const std::string& marker) {
    std::ifstream readme(WAVECYCLE_README);
    std::string line;
    while (std::getline(readme, line) && line.find(marker) == std::string::npos) {
    }
    while (std::getline(readme, line) && !line.starts_with("```")) {
    }
    std::string block;
    while (std::getline(readme, line) && !line.starts_with("```")) {
        block += line + "\n";
    }
    return block;
}

TEST(ReadmeReminder, IsMastersReminderOfTheNextDay) {
    const std::string shown = BlockAfter("reminder of the next day:");
    ASSERT_FALSE(shown.empty()) << "no reminder example in " << WAVECYCLE_README;
    const std::vector<Person> persons = {{"master", true, 26, 7, 1975},
                                         {"slave 1", true, 29, 2, 1980},
                                         {"slave 2", false, 15, 6, 2004}};
    const CivilDate date{2025, 3, 14};
    std::string sent;
    for (const Reminder& reminder : DueReminders(date, persons, 1)) {
        if (reminder.name == "master" && reminder.daysAhead == 1) {
            sent = ReminderSummary(reminder) + "\n" + ReminderBody(reminder) + "\n";
        }
    }
    EXPECT_EQ(shown, sent);
}

}  // namespace
