// The critical days as an iCalendar file (RFC 5545) that calendar programs import: one all-day
// event per person, cycle and critical day of the report's table.
#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "report/notify_timer.h"
#include "report/report.h"
#include "report/report_writer.h"

// The years an event's date can have: none before year 1 for the programs that read it, and
// none after 3000, where libical stops taking dates.
inline constexpr std::int64_t kFirstIcsYear = 1;
inline constexpr std::int64_t kLastIcsYear = 3000;

// `now` is the events' DTSTAMP; `version` goes into the PRODID. With `alarm`, each event has
// an alarm at that time of its day.
void WriteIcs(const Report& report, ReportWriter& out, const std::string& version, std::time_t now,
              const std::optional<ClockTime>& alarm = std::nullopt);

// The same person, cycle and day always get the same UID, so that importing the file again
// updates its events instead of adding them twice.
std::string CriticalDayUid(const Person& person, Cycle cycle, const CivilDate& day);
