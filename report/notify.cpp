#include "report/notify.h"

#include "report/report.h"

std::vector<Reminder> DueReminders(const CivilDate& today, const std::vector<Person>& persons,
                                   std::int32_t ahead) {
    std::vector<Person> shown;
    for (const Person& person : persons) {
        if (person.shown) {
            shown.push_back(person);
        }
    }
    // The report's rows of days hold each day's readings, critical marks included.
    const Report report = BuildReport(today, shown, ahead + 1);
    std::vector<Reminder> due;
    std::int32_t daysAhead = 0;
    ForEachDay(report, [&](const DayReport& day) {
        for (std::size_t p = 0; p < shown.size(); ++p) {
            Reminder reminder;
            for (const CycleReading& reading : day.readings[p]) {
                if (reading.critical) {
                    reminder.cycles.push_back(reading);
                }
            }
            if (reminder.cycles.empty()) {
                continue;
            }
            reminder.name = shown[p].name;
            reminder.date = day.date;
            reminder.daysAhead = daysAhead;
            due.push_back(std::move(reminder));
        }
        ++daysAhead;
        return true;
    });
    return due;
}

std::string ReminderSummary(const Reminder& reminder) {
    std::string when;
    switch (reminder.daysAhead) {
        case 0:
            when = "today";
            break;
        case 1:
            when = "tomorrow";
            break;
        default:
            when = "on " + DateText(reminder.date);
            break;
    }
    return reminder.name + ": critical day " + when;
}

std::string ReminderBody(const Reminder& reminder) {
    std::string body;
    for (const CycleReading& reading : reminder.cycles) {
        if (!body.empty()) {
            body += "\n";
        }
        body += std::string(CycleName(reading.cycle)) + ": " + (reading.percent > 0 ? "+" : "") +
                std::to_string(reading.percent) + "%, " + (reading.rising ? "rising" : "falling");
    }
    return body;
}
