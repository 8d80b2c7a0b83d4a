/*
 * Turns the command line into checked Options, or into a text to print and an exit code. CLI11
 * only splits the arguments into strings; the values are then checked here one option at a time,
 * so that each refusal can name its option and quote the text. The order of these checks matters:
 * --days is read before --format, which may fill in a default, and the format is settled before
 * the options that depend on it. The first refusal ends the parse, and `run` becomes true only
 * when every check has passed.
 */
#include "report/options.h"

#include <CLI/CLI.hpp>

#include "report/command_date.h"
#include "report/ics_output.h"
#include "report/notify.h"
#include "text/quoted_argument.h"

namespace {

using text::EscapedArgument;
using text::QuotedArgument;

constexpr const char* kProgram = "wavecycle-report";

// Digits only (at most four, so no overflow), from `least` to `most`.
bool ParseCount(const std::string& text, std::int32_t least, std::int32_t most,
                std::int32_t& count) {
    // The length limit counts leading zeros: "0400" is 400, but "00400" is refused. An upper bound
    // above 9999 would need a longer limit here.
    if (text.empty() || text.size() > 4) {
        return false;
    }
    std::int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        // Builds the number digit by digit: "365" goes 3, 36, 365.
        value = value * 10 + (c - '0');
    }
    if (value < least || value > most) {
        return false;
    }
    // Written only on success, so a refused text leaves the caller's value as it was.
    count = value;
    return true;
}

// NAME=D/M/Y; the name is everything before the last "=", as dates hold none.
std::string ParsePerson(const std::string& text, Person& person) {
    // Searching from the end lets a name hold "=" itself: "A=B=1/2/1990" gives the name "A=B". A
    // text that starts with its only "=" has no name and is refused.
    const auto equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0) {
        return QuotedArgument(text) + " is not NAME=day/month/year";
    }
    CivilDate birth;
    // An empty `why` means the date was read; the same convention is used for this function's own
    // result.
    std::string why = ParseCommandDate(std::string_view(text).substr(equals + 1), birth);
    if (!why.empty()) {
        return "in " + QuotedArgument(text) + ", " + why;
    }
    // The person is filled in only after the date has passed, so a refusal leaves it untouched.
    person.name = text.substr(0, equals);
    person.shown = true;
    person.day = birth.day;
    person.month = birth.month;
    person.year = static_cast<std::int32_t>(birth.year);
    return {};
}

// Carries a refusal back to ParseCommandLine, which tests `option` alone, so every refusal must
// name one.
struct Refusal {
    std::string option;  // empty: none
    std::string why;
};

// The sheet's own options, and --days within a sheet's range.
Refusal SheetOptions(const CLI::App& app, const std::string& paperText,
                     const std::string& widthText, Options& options) {
    // Relies on the format being settled already; run earlier, it would see the default text
    // format and refuse every --paper and --width.
    const bool sheet = IsSheet(options.format);
    if (app.count("--paper") > 0) {
        if (!sheet) {
            return {"--paper", "only goes with --format pdf, svg or png"};
        }
        // The comparison is exact, so "A4" is refused.
        if (paperText != "a4" && paperText != "letter") {
            return {"--paper", QuotedArgument(paperText) + " is not one of a4, letter"};
        }
        options.paper = paperText == "a4" ? Paper::A4 : Paper::Letter;
    }
    if (app.count("--width") > 0) {
        // Narrower than the test for --paper: pdf and svg are sheets too, but take no pixel width.
        if (options.format != OutputFormat::Png) {
            return {"--width", "only goes with --format png"};
        }
        if (!ParseCount(widthText, kFirstSheetWidth, kLastSheetWidth, options.pngWidth)) {
            return {"--width", QuotedArgument(widthText) + " is not a whole number from " +
                                   std::to_string(kFirstSheetWidth) + " to " +
                                   std::to_string(kLastSheetWidth)};
        }
    }
    // The general check has already let through 1 to 3660, and a sheet narrows that: 5 days pass
    // there and are refused here. Without --days the value stays 0, which is outside the range, so
    // the count has to be tested as well.
    if (sheet && app.count("--days") > 0 &&
        (options.days < kFirstSheetDays || options.days > kLastSheetDays)) {
        return {"--days", "a sheet shows " + std::to_string(kFirstSheetDays) + " to " +
                              std::to_string(kLastSheetDays) + " days, not " +
                              std::to_string(options.days)};
    }
    return {};
}

// `why` names any text from outside as QuotedArgument shows it, so it is written as it stands.
ParsedCommandLine Failure(const std::string& option, const std::string& why) {
    // `run` keeps its default of false, which is what tells the caller to stop.
    ParsedCommandLine result;
    result.exitCode = kExitUsage;
    result.error = std::string(kProgram) + ": " + option + ": " + why + "\n";
    return result;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, const std::string& version) {
    CLI::App app{
        "The numbers behind the biorhythm chart: each person's physical, emotional\n"
        "and mental value, rising or falling, the next critical days, and the\n"
        "compatibility with the first person.",
        kProgram};
    // Numbers, dates and times are all taken as text, so CLI11 converts nothing and its own
    // wording for bad values does not appear. The options below keep references to these
    // variables, which therefore have to live until the parse is done.
    std::string dateText;
    std::string daysText;
    std::string formatText = "text";
    std::vector<std::string> personTexts;
    std::string aheadText;
    std::string paperText;
    std::string widthText;
    bool notify = false;
    std::string alarmText;
    std::string remindersText;
    std::string atText;
    app.add_option("--date", dateText, "Report on this day/month/year instead of today")
        ->type_name("D/M/Y");
    app.add_option("--days", daysText,
                   "A table of N days from the date (1 to 3660);\n"
                   "for ics the range of the calendar (default 365);\n"
                   "for pdf, svg and png the sheet's (7 to 366, default\n"
                   "the date's month)")
        ->type_name("N");
    // A vector option would otherwise take several words in a row. With one value for each
    // --person, a stray word after it is reported as unknown and not read as another person, while
    // TakeAll still gathers every repetition in the order given.
    app.add_option("--person", personTexts,
                   "Someone instead of the stored persons; repeatable,\n"
                   "the first is the reference for compatibility")
        ->type_name("NAME=D/M/Y")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--format", formatText,
                   "Output: text (default), csv, json or ics\n"
                   "(the critical days as an iCalendar file); pdf, svg\n"
                   "or png: a printable sheet of the curves (not to a\n"
                   "terminal; svg and png show its first page)")
        ->type_name("FORMAT");
    app.add_option("--paper", paperText, "The sheet's paper: a4 (default) or letter")
        ->type_name("SIZE");
    app.add_option("--width", widthText,
                   "The png sheet's width in pixels (100 to 4000;\n"
                   "default 150 dots an inch)")
        ->type_name("PX");
    app.add_flag("--notify", notify,
                 "Instead of output, one desktop notification of\n"
                 "the shown persons' critical days, --ahead days on");
    app.add_option("--ahead", aheadText,
                   "With --notify: remind of N days after the date too\n"
                   "(0 to 30, default 1)")
        ->type_name("N");
    app.add_option("--alarm", alarmText, "With ics: an alarm at this time on each event's day")
        ->type_name("HH:MM");
    app.add_option("--reminders", remindersText,
                   "Switch the daily reminder on or off, or say what is set\n"
                   "(through the systemd user manager)")
        ->type_name("on|off|status");
    app.add_option("--at", atText, "With --reminders on: the reminder's time (default 09:00)")
        ->type_name("HH:MM");
    app.set_version_flag("--version", std::string(kProgram) + " " + version);
    app.footer(
        "Without --person the persons are the chart's \"master\", \"slave 1\" and \"slave 2\",\n"
        "read from $XDG_CONFIG_HOME/wavecycle/registry.reg, which is never written.\n"
        "Exit codes: 0 done, 1 the stored dates could not be read, the output could not\n"
        "be written or the reminders not sent or switched, 2 a bad argument.");

    // CLI11 reports help, version and errors by throwing. The special cases derive from
    // CLI::ParseError, so they have to be caught before it; otherwise --help would end as a usage
    // error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Help and version leave `exitCode` at kExitDone and `run` at false: the program stops,
        // but successfully.
        ParsedCommandLine result;
        result.output = app.help();
        return result;
    } catch (const CLI::CallForVersion& e) {
        ParsedCommandLine result;
        result.output = std::string(e.what()) + "\n";
        return result;
    } catch (const CLI::ExtrasError&) {
        // In the chart's words: the argument, quoted, and where to look.
        const std::vector<std::string> extras = app.remaining();
        ParsedCommandLine result;
        result.exitCode = kExitUsage;
        result.error = std::string(kProgram) + ": " +
                       QuotedArgument(extras.empty() ? std::string() : extras.front()) +
                       " is not an argument it takes (see " + kProgram + " --help)\n";
        return result;
    } catch (const CLI::ParseError& e) {
        ParsedCommandLine result;
        result.exitCode = kExitUsage;
        // The library's message may repeat what was typed, so it is escaped before it goes into
        // the error line.
        result.error = std::string(kProgram) + ": " + EscapedArgument(e.what()) + " (see " +
                       kProgram + " --help)\n";
        return result;
    }

    ParsedCommandLine result;
    Options& options = result.options;
    // Whether an option was given is asked of count(), not of its text, so an option given with an
    // empty value is still checked and not taken as absent.
    if (app.count("--date") > 0) {
        CivilDate date;
        std::string why = ParseCommandDate(dateText, date);
        if (!why.empty()) {
            return Failure("--date", why);
        }
        options.date = date;
    }
    // Zero is refused because 0 in `days` stands for "not given", which the ics branch below
    // tests.
    if (app.count("--days") > 0 && !ParseCount(daysText, 1, kMaxTableDays, options.days)) {
        return Failure("--days", QuotedArgument(daysText) + " is not a whole number from 1 to " +
                                     std::to_string(kMaxTableDays));
    }
    // The order is kept because the first person is the reference for compatibility.
    for (const std::string& text : personTexts) {
        Person person;
        std::string why = ParsePerson(text, person);
        if (!why.empty()) {
            return Failure("--person", why);
        }
        options.persons.push_back(person);
    }
    // `formatText` starts as "text", so a command line without --format passes through this same
    // chain.
    if (formatText == "text") {
        options.format = OutputFormat::Text;
    } else if (formatText == "csv") {
        options.format = OutputFormat::Csv;
    } else if (formatText == "json") {
        options.format = OutputFormat::Json;
    } else if (formatText == "ics") {
        options.format = OutputFormat::Ics;
        // Needs --days to have been read already: a given value is kept, and only an absent one
        // becomes 365.
        if (options.days == 0) {
            options.days = kDefaultIcsDays;
        }
        // The year limits belong to the calendar alone; the other formats take any date that
        // ParseCommandDate accepted.
        if (options.date &&
            (options.date->year < kFirstIcsYear || options.date->year > kLastIcsYear)) {
            return Failure("--date", "an ics calendar holds the years " +
                                         std::to_string(kFirstIcsYear) + " to " +
                                         std::to_string(kLastIcsYear) + ", not " +
                                         std::to_string(options.date->year));
        }
    } else if (formatText == "pdf") {
        options.format = OutputFormat::Pdf;
    } else if (formatText == "svg") {
        options.format = OutputFormat::Svg;
    } else if (formatText == "png") {
        options.format = OutputFormat::Png;
    } else {
        return Failure("--format", QuotedArgument(formatText) +
                                       " is not one of text, csv, json, ics, pdf, svg, png");
    }
    // Comes after both --days and --format, since it tests the two together.
    const Refusal refusal = SheetOptions(app, paperText, widthText, options);
    if (!refusal.option.empty()) {
        return Failure(refusal.option, refusal.why);
    }
    if (notify) {
        // Reminders print nothing, so an output's options have no place beside them.
        for (const char* output : {"--format", "--days"}) {
            if (app.count(output) > 0) {
                return Failure("--notify", std::string("cannot be combined with ") + output);
            }
        }
        options.notify = true;
    }
    if (app.count("--ahead") > 0) {
        // Tests the flag itself, so the order of --ahead and --notify on the command line does not
        // matter.
        if (!notify) {
            return Failure("--ahead", "only goes with --notify");
        }
        // Zero is allowed here, unlike for --days, and means no days beyond the date itself.
        if (!ParseCount(aheadText, 0, kMaxAheadDays, options.ahead)) {
            return Failure("--ahead", QuotedArgument(aheadText) +
                                          " is not a whole number from 0 to " +
                                          std::to_string(kMaxAheadDays));
        }
    }
    if (app.count("--alarm") > 0) {
        if (options.format != OutputFormat::Ics) {
            return Failure("--alarm", "only goes with --format ics");
        }
        // ParseClockTime's empty result marks a bad time. It can be stored directly, because a
        // refusal returns a fresh result and drops these options.
        options.alarm = ParseClockTime(alarmText);
        if (!options.alarm) {
            return Failure("--alarm",
                           QuotedArgument(alarmText) + " is not a time from 00:00 to 23:59");
        }
    }
    if (app.count("--reminders") > 0) {
        if (remindersText == "on") {
            options.reminders = RemindersSwitch::On;
        } else if (remindersText == "off") {
            options.reminders = RemindersSwitch::Off;
        } else if (remindersText == "status") {
            options.reminders = RemindersSwitch::Status;
        } else {
            return Failure("--reminders",
                           QuotedArgument(remindersText) + " is not on, off or status");
        }
        // The options left out of this list cannot slip through: --ahead requires --notify, while
        // --paper, --width and --alarm require a --format, and both of those are listed. So
        // "--reminders on --ahead 2" has already been refused at --ahead.
        for (const char* other : {"--date", "--days", "--person", "--format", "--notify"}) {
            if (app.count(other) > 0) {
                return Failure("--reminders", std::string("cannot be combined with ") + other);
            }
        }
    }
    if (app.count("--at") > 0) {
        // Has to follow the --reminders block, which sets the value tested here. "off" and
        // "status" take no time, so --at is refused beside them too.
        if (options.reminders != RemindersSwitch::On) {
            return Failure("--at", "only goes with --reminders on");
        }
        const std::optional<ClockTime> at = ParseClockTime(atText);
        if (!at) {
            return Failure("--at", QuotedArgument(atText) + " is not a time from 00:00 to 23:59");
        }
        // Without --at the value stays at ClockTime's own default, 09:00, which the help text also
        // states.
        options.at = *at;
    }
    // The only place where `run` is set, so a new check belongs above it.
    result.run = true;
    return result;
}
