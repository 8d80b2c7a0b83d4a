// --reminders on|off|status: the daily timer switched through the systemd user manager, its
// time kept in a drop-in of the user's, so that the installed unit is never edited.
#pragma once

#include <optional>
#include <string>

// A time of day, as --at and --alarm take it.
struct ClockTime {
    int hour = 9;
    int minute = 0;
};

// "7:05" or "07:05", from 00:00 to 23:59.
std::optional<ClockTime> ParseClockTime(const std::string& text);
// "07:05".
std::string ClockText(const ClockTime& time);

enum class RemindersSwitch { None, On, Off, Status };

// The drop-in for the timer's time, and the time read back from one (none when it sets none).
std::string TimerDropIn(const ClockTime& time);
std::optional<ClockTime> DropInTime(const std::string& text);

// Does what `what` says and writes one line: on stdout what is now set (status 0), or on stderr
// why it could not, with the commands to do it by hand where the user manager is missing
// (status 1).
int SwitchReminders(RemindersSwitch what, const ClockTime& at);
