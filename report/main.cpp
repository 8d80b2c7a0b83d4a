// wavecycle-report: the chart's numbers for a terminal or a script.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "report/csv_output.h"
#include "report/json_output.h"
#include "report/options.h"
#include "report/report.h"
#include "report/stored_persons.h"
#include "report/text_output.h"
#include "report/today.h"

namespace {

// The whole text in one go, so that a failure is seen; false when it could not be written.
bool WriteAll(std::FILE* stream, const std::string& text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedCommandLine command = ParseCommandLine(argc, argv, WAVECYCLE_REPORT_VERSION);
    if (!command.run) {
        WriteAll(stderr, command.error);
        if (!WriteAll(stdout, command.output)) {
            return kExitOutputFailed;
        }
        return command.exitCode;
    }
    const Options& options = command.options;
    const CivilDate date = options.date ? *options.date : LocalToday();
    std::vector<Person> persons = options.persons;
    if (persons.empty()) {
        std::string error;
        if (!StoredPersons(persons, error)) {
            std::fprintf(stderr, "wavecycle-report: %s\n", error.c_str());
            return kExitStoreUnreadable;
        }
    }
    const Report report = BuildReport(date, persons, options.days);

    std::string text;
    switch (options.format) {
        case OutputFormat::Text:
            text = TextOutput(report);
            break;
        case OutputFormat::Csv:
            text = CsvOutput(report);
            break;
        case OutputFormat::Json:
            text = JsonOutput(report);
            break;
    }
    if (!WriteAll(stdout, text)) {
        const int error = errno;
        std::fprintf(stderr, "wavecycle-report: could not write the report: %s\n",
                     std::strerror(error));
        return kExitOutputFailed;
    }
    return kExitDone;
}
