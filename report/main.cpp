// wavecycle-report: the chart's numbers for a terminal or a script.
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "report/csv_output.h"
#include "report/ics_output.h"
#include "report/json_output.h"
#include "report/notify.h"
#include "report/notify_timer.h"
#include "report/options.h"
#include "report/report.h"
#include "report/report_writer.h"
#include "report/sheet/sheet_output.h"
#include "report/stored_persons.h"
#include "report/text_output.h"
#include "report/today.h"

namespace {

// The whole text in one go, so that a failure is seen; false when it could not be written.
bool WriteAll(std::FILE* stream, const std::string& text) {
    // Flushed even after a short write. The stream is buffered, so fwrite can succeed and a full
    // disk show only at the flush.
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written;
}

}  // namespace

// The ways to run are tried in turn, and each returns by itself: text from the parser, switching
// the reminders, sending them, and last a report. The date and the persons are settled just before
// the first step that needs them.
int main(int argc, char** argv) {
    const ParsedCommandLine command = ParseCommandLine(argc, argv, WAVECYCLE_REPORT_VERSION);
    if (!command.run) {
        WriteAll(stderr, command.error);
        // A failed write here overrides the parser's exit code, so a script does not take missing
        // output for success.
        if (!WriteAll(stdout, command.output)) {
            return kExitOutputFailed;
        }
        return command.exitCode;
    }
    const Options& options = command.options;
    if (options.reminders != RemindersSwitch::None) {
        // Needs neither a date nor persons, so it works even when the stored persons cannot be
        // read.
        return SwitchReminders(options.reminders, options.at);
    }
    if (IsSheet(options.format) && isatty(STDOUT_FILENO) == 1) {
        // A page of PDF or PNG bytes would only garble the terminal.
        std::fprintf(stderr, "wavecycle-report: --format %s: redirect it to a file\n",
                     options.format == OutputFormat::Pdf   ? "pdf"
                     : options.format == OutputFormat::Svg ? "svg"
                                                           : "png");
        return kExitUsage;
    }
    // Taken once, so that the whole run keeps to one day even if midnight passes meanwhile.
    const CivilDate date = options.date ? *options.date : LocalToday();
    std::vector<Person> persons = options.persons;
    // Persons given as options replace the stored ones, which are then not read at all.
    if (persons.empty()) {
        std::string error;
        if (!StoredPersons(persons, error)) {
            std::fprintf(stderr, "wavecycle-report: %s\n", error.c_str());
            return kExitStoreUnreadable;
        }
    }
    if (options.notify) {
        // Run from a timer: silent unless something is wrong.
        const std::string why =
            SendReminders(DueReminders(date, persons, options.ahead), date, options.ahead);
        // Nothing due is no error: SendReminders returns an empty string for an empty list, and
        // the run ends with kExitDone.
        if (!why.empty()) {
            std::fprintf(stderr, "wavecycle-report: %s\n", why.c_str());
            return kExitOutputFailed;
        }
        return kExitDone;
    }
    const Report report =
        BuildReport(date, persons, options.days,
                    options.format == OutputFormat::Ics ? kLastIcsYear : kLastYear);

    ReportWriter out(stdout);
    std::string drawingError;
    switch (options.format) {
        case OutputFormat::Text:
            WriteText(report, out);
            break;
        case OutputFormat::Csv:
            WriteCsv(report, out);
            break;
        case OutputFormat::Json:
            WriteJson(report, out);
            break;
        case OutputFormat::Ics:
            WriteIcs(report, out, WAVECYCLE_REPORT_VERSION, std::time(nullptr), options.alarm);
            break;
        case OutputFormat::Pdf:
        case OutputFormat::Svg:
        case OutputFormat::Png:
            // The sheet's own range: its table rows are not printed.
            drawingError = WriteSheet(report, options, report.days, out);
            break;
    }
    // Only WriteSheet sets this text. It is looked at before the stream is finished, so a drawing
    // error is reported as such.
    if (!drawingError.empty()) {
        std::fprintf(stderr, "wavecycle-report: could not draw the sheet: %s\n",
                     drawingError.c_str());
        return kExitOutputFailed;
    }
    // The writers return no result for the stream: a write that failed on the way is reported
    // here.
    if (!out.Finish()) {
        std::fprintf(stderr, "wavecycle-report: could not write the report: %s\n",
                     std::strerror(out.Error()));
        return kExitOutputFailed;
    }
    return kExitDone;
}
