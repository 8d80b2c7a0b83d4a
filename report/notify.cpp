/*
 * Picks the critical days out of a report and puts them into words for one notification.
 * DueReminders makes a record for each person and day with something critical, and RemindersBody
 * turns the first of these into lines through ReminderLine and counts the rest.
 */
#include "report/notify.h"

#include <glib.h>

#include "report/repaired_text.h"
#include "report/report.h"

std::vector<Reminder> DueReminders(const CivilDate& today, const std::vector<Person>& persons,
                                   std::int32_t ahead) {
    // Filtered before the report is built, so that one index means the same person here and in the
    // readings of a day.
    std::vector<Person> shown;
    for (const Person& person : persons) {
        if (person.shown) {
            shown.push_back(person);
        }
    }
    // The report's rows of days hold each day's readings, critical marks included.
    const Report report = BuildReport(today, shown, ahead + 1);
    std::vector<Reminder> due;
    // Goes up for every day walked, also one with nothing due. With ahead at 2 and only the last
    // day critical, the single reminder gets 2.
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

namespace {

// U+FFFD for what a notification cannot show as it is: invalid UTF-8 and control characters,
// which would break the body's lines or reach the service as raw bytes.
std::string ShownName(const std::string& name) {
    return RepairedText(name, [](char32_t c) { return g_unichar_iscntrl(c) != FALSE; });
}

// Works in one pass, so the ampersand that begins an escape is not escaped again. Going by bytes
// is enough, as no byte of a longer UTF-8 character equals one of these three.
std::string MarkupEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

// Names the span asked for, not the days found: with 1 it mentions tomorrow even if only today is
// critical.
std::string RemindersSummary(std::int32_t ahead) {
    switch (ahead) {
        case 0:
            return "Critical days today";
        case 1:
            return "Critical days today and tomorrow";
        default:
            return "Critical days in the next " + std::to_string(ahead) + " days";
    }
}

std::string ReminderLine(const Reminder& reminder) {
    std::string when;
    switch (reminder.daysAhead) {
        case 0:
            when = "today";
            break;
        case 1:
            when = "tomorrow";
            break;
        default:
            when = DateText(reminder.date);
            break;
    }
    std::string cycles;
    for (const CycleReading& reading : reminder.cycles) {
        cycles += (cycles.empty() ? "" : ", ") + std::string(CycleName(reading.cycle));
    }
    return when + " \u2014 " + ShownName(reminder.name) + ": " + cycles;
}

std::string RemindersBody(const std::vector<Reminder>& reminders, bool markup) {
    std::string body;
    for (std::size_t i = 0; i < reminders.size() && i < kMaxReminderLines; ++i) {
        body += ReminderLine(reminders[i]) + "\n";
    }
    // Ten reminders give eight lines and "and 2 more days"; nine give "and 1 more day".
    if (reminders.size() > kMaxReminderLines) {
        const std::size_t more = reminders.size() - kMaxReminderLines;
        body += "and " + std::to_string(more) + (more == 1 ? " more day\n" : " more days\n");
    }
    body += "On a critical day a curve crosses its middle line.";
    // Escaped once, over the finished body, so that names and fixed words are treated alike.
    return markup ? MarkupEscaped(body) : body;
}
