// The command line of wavecycle-report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/civil_date.h"
#include "report/notify_timer.h"
#include "report/person.h"

inline constexpr std::int32_t kMaxTableDays = 3660;

// Exit codes: done, output could not be written (or the reminders not sent), bad command line.
inline constexpr int kExitDone = 0;
inline constexpr int kExitOutputFailed = 1;
inline constexpr int kExitUsage = 2;

enum class OutputFormat { Text, Csv, Json, Ics, Pdf, Svg, Png };

// The printable sheet's formats: binary, so never written to a terminal.
constexpr bool IsSheet(OutputFormat format) {
    return format == OutputFormat::Pdf || format == OutputFormat::Svg ||
           format == OutputFormat::Png;
}

enum class Paper { A4, Letter };

// A sheet's range when --days is given; without it, the date's month.
inline constexpr std::int32_t kFirstSheetDays = 7;
inline constexpr std::int32_t kLastSheetDays = 366;
// A PNG sheet's width in pixels when --width is given (0: 150 dots an inch).
inline constexpr std::int32_t kFirstSheetWidth = 100;
inline constexpr std::int32_t kLastSheetWidth = 4000;

// The calendar's range when --days is not given: a year of critical days.
inline constexpr std::int32_t kDefaultIcsDays = 365;

struct Options {
    std::optional<CivilDate> date;  // today when absent
    std::int32_t days = 0;          // no table (kDefaultIcsDays for ics)
    std::vector<Person> persons;    // the stored ones when empty
    OutputFormat format = OutputFormat::Text;
    bool notify = false;                                // desktop reminders instead of output
    std::int32_t ahead = 1;                             // the reminders' days after today
    std::optional<ClockTime> alarm;                     // ics: an alarm on each event
    RemindersSwitch reminders = RemindersSwitch::None;  // instead of output
    ClockTime at;                                       // with --reminders on
    Paper paper = Paper::A4;                            // the sheet's
    std::int32_t pngWidth = 0;                          // the PNG sheet's, 0 for 150 dots an inch
};

struct ParsedCommandLine {
    // False when the program is to stop: after --help or --version (`output`, exit 0), or on a
    // bad argument (`error`, one line naming it, exit kExitUsage).
    bool run = false;
    int exitCode = kExitDone;
    std::string output;
    std::string error;
    Options options;
};

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, const std::string& version);
