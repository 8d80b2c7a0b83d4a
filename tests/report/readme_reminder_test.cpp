// The README's reminder example is the notification the program sends for the examples' persons.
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

TEST(ReadmeReminder, IsTheNotificationOfTheExamplesPersons) {
    // The README names the run it shows; its persons are the other examples' stored ones.
    const std::string shown = BlockAfter("`wavecycle-report --notify --date 14/3/2025 --ahead 30`");
    ASSERT_FALSE(shown.empty()) << "no reminder example in " << WAVECYCLE_README;
    const std::vector<Person> persons = {{"master", true, 26, 7, 1975},
                                         {"slave 1", true, 29, 2, 1980},
                                         {"slave 2", false, 15, 6, 2004}};
    constexpr std::int32_t kAhead = 30;
    const std::vector<Reminder> due = DueReminders(CivilDate{2025, 3, 14}, persons, kAhead);
    // Summary and body as a service shows them; the names need no escaping either way.
    EXPECT_EQ(shown, RemindersSummary(kAhead) + "\n" + RemindersBody(due, false) + "\n");
    EXPECT_EQ(RemindersBody(due, true), RemindersBody(due, false));
}

}  // namespace
