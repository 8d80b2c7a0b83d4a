/*
 * Switches a systemd user timer on or off and reports its state, by writing or removing one
 * drop-in file and running systemctl --user. SwitchReminders picks On, Off or Status. On writes
 * the text that TimerDropIn builds, and Status reads the time back through SetTime and DropInTime,
 * so writer and reader have to agree on the file's wording. On and Off change the file before they
 * call systemctl, because the manager learns of the change only through daemon-reload. Failures go
 * to stderr with status 1.
 */
#include "report/notify_timer.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

constexpr const char* kTimer = "wavecycle-remind.timer";
// SetTime falls back on this copy, which nothing checks against the unit, so the two have to
// change together.
constexpr ClockTime kUnitsTime{9, 0};  // the installed timer's own OnCalendar

// systemd merges the .conf files of a folder named after the unit plus ".d", so this suffix and
// the file's ending are both needed for the time to take effect.
std::string DropInFolder() {
    return std::string(g_get_user_config_dir()) + "/systemd/user/" + kTimer + ".d";
}

std::string DropInFile() {
    return DropInFolder() + "/time.conf";
}

struct Outcome {
    bool ran = false;  // it started and exited 0
    std::string out;
    // Holds the program's stderr, or GLib's own message when the program could not be started.
    std::string err;
};

// One line of a program's output, for a message of ours.
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    return line.empty() ? "it said nothing" : line;
}

// Passes the arguments as separate words without a shell, so none needs quoting, and waits for the
// program to end.
Outcome Systemctl(const std::vector<std::string>& args) {
    std::vector<std::string> words{"systemctl", "--user", "--no-pager"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<gchar*> argv;
    for (std::string& word : words) {
        // These pointers reach into the strings of `words`, which must stay alive and unchanged
        // until the spawn returns.
        argv.push_back(word.data());
    }
    // GLib finds the end of the arguments by this null entry.
    argv.push_back(nullptr);
    Outcome outcome;
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    if (!g_spawn_sync(nullptr, argv.data(), nullptr,
                      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL),
                      nullptr, nullptr, &out, &err, &status, &error)) {
        outcome.err = error->message;
        g_error_free(error);
        return outcome;
    }
    // A non-zero exit makes this false, yet both texts are still kept: Status needs them to tell a
    // disabled timer from an absent one.
    outcome.ran = g_spawn_check_wait_status(status, nullptr);
    outcome.out = out;
    outcome.err = err;
    g_free(out);
    g_free(err);
    return outcome;
}

// A user manager answers: systemctl is there and reaches it.
bool UserManager() {
    return Systemctl({"show", "--property=Version"}).ran;
}

void Fail(const std::string& why) {
    std::fprintf(stderr, "wavecycle-report: %s\n", why.c_str());
}

ClockTime SetTime() {
    gchar* text = nullptr;
    if (!g_file_get_contents(DropInFile().c_str(), &text, nullptr, nullptr)) {
        // Having no file is the normal state until On has run, so it is not reported as an error.
        return kUnitsTime;
    }
    const std::optional<ClockTime> time = DropInTime(text);
    g_free(text);
    return time ? *time : kUnitsTime;
}

int On(const ClockTime& at) {
    const std::string file = DropInFile();
    const std::string text = TimerDropIn(at);
    GError* error = nullptr;
    // The folder has to exist before the file can be written. When creating it fails, `error` is
    // still null and the message takes its reason from errno.
    if (g_mkdir_with_parents(DropInFolder().c_str(), 0755) != 0 ||
        !g_file_set_contents(file.c_str(), text.data(), static_cast<gssize>(text.size()), &error)) {
        Fail("cannot write " + file + ": " + (error ? error->message : g_strerror(errno)));
        g_clear_error(&error);
        return 1;
    }
    // The drop-in stays in place even when no manager answers, so the commands in the message are
    // enough to finish the job.
    if (!UserManager()) {
        Fail("the time " + ClockText(at) + " is written to " + file +
             ", but no systemd user manager answers here; to switch the timer on by hand: "
             "systemctl --user daemon-reload && systemctl --user enable --now " +
             kTimer);
        return 1;
    }
    // The reload comes first so that the manager knows the new time. Enabling makes the timer
    // outlast this session, and restarting starts a stopped timer or moves a running one to the
    // new time. The first failure ends the loop without undoing earlier steps.
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"daemon-reload"}, {"enable", kTimer}, {"restart", kTimer}}) {
        const Outcome outcome = Systemctl(step);
        if (!outcome.ran) {
            Fail("systemctl --user " + step[0] + " failed: " + FirstLine(outcome.err));
            return 1;
        }
    }
    std::printf("Reminders on: daily at %s.\n", ClockText(at).c_str());
    return 0;
}

int Off() {
    const std::string file = DropInFile();
    // A file that is already gone counts as removed, so switching off twice succeeds.
    if (g_remove(file.c_str()) != 0 && errno != ENOENT) {
        Fail("cannot remove " + file + ": " + g_strerror(errno));
        return 1;
    }
    g_rmdir(DropInFolder().c_str());  // only when nothing else of the user's is in it
    if (!UserManager()) {
        Fail(std::string("no systemd user manager answers here; to switch the timer off by "
                         "hand: systemctl --user disable --now ") +
             kTimer);
        return 1;
    }
    // Disabling with --now also stops the running timer; the reload then makes the manager forget
    // the removed drop-in.
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"disable", "--now", kTimer}, {"daemon-reload"}}) {
        const Outcome outcome = Systemctl(step);
        if (!outcome.ran) {
            Fail("systemctl --user " + step[0] + " failed: " + FirstLine(outcome.err));
            return 1;
        }
    }
    std::printf("Reminders off.\n");
    return 0;
}

int Status() {
    const ClockTime at = SetTime();
    if (!UserManager()) {
        Fail(
            "no systemd user manager answers here to say whether the reminders are on; "
            "their time is " +
            ClockText(at) + "; by hand: systemctl --user status " + kTimer);
        return 1;
    }
    const Outcome enabled = Systemctl({"is-enabled", kTimer});
    const Outcome active = Systemctl({"is-active", kTimer});
    // is-enabled exits non-zero for a disabled timer too, but then prints its state on stdout.
    // Only a failure with empty stdout is taken as not installed.
    if (!enabled.ran && enabled.out.empty()) {
        Fail(std::string(kTimer) + " is not installed: " + FirstLine(enabled.err));
        return 1;
    }
    // Either answer is enough: a timer started by hand is active without being enabled.
    if (enabled.ran || active.ran) {
        std::printf("Reminders on: daily at %s.\n", ClockText(at).c_str());
    } else {
        std::printf("Reminders off.\n");
    }
    return 0;
}

}  // namespace

std::optional<ClockTime> ParseClockTime(const std::string& text) {
    const auto colon = text.find(':');
    // One or two digits before the colon and exactly two after it: "7:05" has its colon at 1 and
    // size 4, while "7:5" has size 3 and is refused. At most two digits a part also keeps
    // std::stoi from throwing below.
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != colon && (text[i] < '0' || text[i] > '9')) {
            return std::nullopt;
        }
    }
    const ClockTime time{std::stoi(text.substr(0, colon)), std::stoi(text.substr(colon + 1))};
    if (time.hour > 23 || time.minute > 59) {
        return std::nullopt;
    }
    return time;
}

std::string ClockText(const ClockTime& time) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", time.hour, time.minute);
    return text;
}

// For 7:05 the last line reads "OnCalendar=*-*-* 07:05:00". DropInTime searches for that exact
// spelling.
std::string TimerDropIn(const ClockTime& time) {
    // The empty OnCalendar= clears the installed unit's time before the user's is added.
    return "# Written by wavecycle-report --reminders on; --reminders off removes it.\n"
           "[Timer]\n"
           "OnCalendar=\n"
           "OnCalendar=*-*-* " +
           ClockText(time) + ":00\n";
}

// The key starts with a newline, so only a whole line matches and not a commented-out one; with
// several such lines the last counts.
std::optional<ClockTime> DropInTime(const std::string& text) {
    const std::string key = "\nOnCalendar=*-*-* ";
    const auto at = text.rfind(key);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::string rest = text.substr(at + key.size());
    // Takes the five characters of "07:05" and leaves the ":00". An hour written with one digit
    // gives "7:05:", which ParseClockTime refuses.
    return rest.size() >= 5 ? ParseClockTime(rest.substr(0, 5)) : std::nullopt;
}

int SwitchReminders(RemindersSwitch what, const ClockTime& at) {
    switch (what) {
        case RemindersSwitch::On:
            return On(at);
        case RemindersSwitch::Off:
            return Off();
        case RemindersSwitch::Status:
            return Status();
        case RemindersSwitch::None:
            // With no switch asked for, nothing is run or printed and the status is 0.
            break;
    }
    return 0;
}
