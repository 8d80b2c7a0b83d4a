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

// One person's critical cycles on one day: one notification.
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

// "master: critical day today", "... tomorrow", "... on 5/1/2025".
std::string ReminderSummary(const Reminder& reminder);
// One line a critical cycle: "physical: 0%, rising".
std::string ReminderBody(const Reminder& reminder);

// Shows each reminder as a desktop notification. Empty when all were taken, else one line
// (no line end) saying what is missing: the session bus or a notification service.
std::string SendReminders(const std::vector<Reminder>& reminders);
