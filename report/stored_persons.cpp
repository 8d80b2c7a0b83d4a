/*
 * Maps the date set of the settings store to the report's persons: entry 0, the chart date, is
 * left out, and entries 1 to 3 become "master", "slave 1" and "slave 2" in that order.
 */
#include "report/stored_persons.h"

#include <array>

#include "settings/settings.h"

bool StoredPersons(std::vector<Person>& persons, std::string& error) {
    EntryValues month{};
    EntryValues day{};
    EntryValues year{};
    EntryValues shown{};
    const StoreStatus status = LoadDateSet(month, day, year, shown);
    // Tested before `persons` is cleared, so a failed read leaves the caller's list as it was.
    if (status.found == StoreStatus::Found::Unreadable ||
        status.found == StoreStatus::Found::Failed) {
        error = "cannot read the stored dates in " + status.file + ": " + status.reason;
        return false;
    }

    constexpr std::array<const char*, kDateSetEntries - 1> kNames{"master", "slave 1", "slave 2"};
    persons.clear();
    for (int entry = 1; entry < kDateSetEntries; ++entry) {
        Person person;
        person.name = kNames[static_cast<std::size_t>(entry - 1)];
        // The chart's rule: 1 switches a chart on, any other value off.
        person.shown = shown[entry] == 1;
        person.day = day[entry];
        person.month = month[entry];
        person.year = year[entry];
        persons.push_back(person);
    }
    return true;
}
