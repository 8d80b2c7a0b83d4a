// Desktop reminders of critical days: what is due, and sending it to the notification service
// on the session bus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/civil_date.h"
#include "report/cycle_reading.h"
#include "report/person.h"

inline constexpr std::int32_t kMaxAheadDays = 30;

// One person's critical cycles on one day: one line of the notification.
struct Reminder {
    std::string name;
    CivilDate date;
    std::int32_t daysAhead = 0;  // 0 today, 1 tomorrow
    std::vector<CycleReading> cycles;
};

// The critical days from `today` to `ahead` days after it of every shown person, by day and
// then in the persons' order.
std::vector<Reminder> DueReminders(const CivilDate& today, const std::vector<Person>& persons,
                                   std::int32_t ahead);

// A screenful: the lines past it are counted, not shown.
inline constexpr std::size_t kMaxReminderLines = 8;

// The one notification of a run: "Critical days today and tomorrow", "... in the next 30 days".
std::string RemindersSummary(std::int32_t ahead);
// "today — master: emotional, mental", "tomorrow — ...", "19/3/2025 — ...". The name is repaired
// as the other outputs repair it: invalid UTF-8 and control characters become U+FFFD.
std::string ReminderLine(const Reminder& reminder);
// The lines in date order up to kMaxReminderLines, "and N more days", and once what a critical
// day is. With `markup` (the service reads body markup) &, < and > are escaped.
std::string RemindersBody(const std::vector<Reminder>& reminders, bool markup);

// Shows the reminders as one desktop notification, replacing the one sent earlier for `today`.
// Waits up to a minute for a notification service to appear; where the service offers clicks,
// waits for one (a few minutes at most) and starts the chart on it. Empty when done or stopped
// by a signal, else one line (no line end) saying what is missing or failed.
std::string SendReminders(const std::vector<Reminder>& reminders, const CivilDate& today,
                          std::int32_t ahead);
