#include "report/stored_persons.h"

#include <array>

#include "settings/settings.h"

std::vector<Person> StoredPersons() {
    EntryValues month{};
    EntryValues day{};
    EntryValues year{};
    EntryValues shown{};
    LoadDateSet(month, day, year, shown);

    constexpr std::array<const char*, kDateSetEntries - 1> kNames{"master", "slave 1", "slave 2"};
    std::vector<Person> persons;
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
    return persons;
}
