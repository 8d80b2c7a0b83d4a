// The command line from outside: bad arguments, help, version, today, a failed write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "registry_fixture.h"
#include "report_process.h"
#include "store_files.h"

namespace {

using report_test::RunReport;

// Adds to the registry fixture a listing of the test's folder, which a test takes before and after
// running the program to see whether any file or folder appeared.
class CommandLineTest : public registry_test::RegistryTest {
  protected:
    // Everything under the test's folder (the configuration folder and a working folder).
    std::vector<std::filesystem::path> Tree() const {
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root)) {
            paths.push_back(entry.path());
        }
        // Directory iteration has no fixed order. Sorting makes two listings comparable with a
        // plain ==.
        std::sort(paths.begin(), paths.end());
        return paths;
    }
};

TEST_F(CommandLineTest, BadArgumentsGetOneLineNamingThemAndExitCode2) {
    struct Case {
        std::vector<std::string> args;
        std::string named;  // the message must contain this
    };
    // Many rows sit just past a limit: --days takes 1 to 3660, so 0 and 3661 are refused;
    // 2147483648 is one more than a 32-bit year holds; 2024 is a leap year, so February ends at 29
    // there and at 28 in 2023. The form --days=-1 passes a value that starts with a dash. After
    // "--person a=1/1/2000" the next word is a stray argument, since the option takes one value.
    const Case cases[] = {
        // In the chart's words.
        {{"--colour"},
         "wavecycle-report: \"--colour\" is not an argument it takes (see wavecycle-report "
         "--help)"},
        {{"-x"}, "\"-x\" is not an argument it takes"},
        {{"extra"}, "\"extra\" is not an argument it takes"},
        {{"--date"}, "--date"},
        {{"--date", "1-1-2000"}, "\"1-1-2000\""},
        {{"--date", "26/7/1975x"}, "\"26/7/1975x\""},
        {{"--date", "1/1/+-5"}, "\"1/1/+-5\""},
        {{"--date", "1/1/2147483648"}, "\"1/1/2147483648\""},
        {{"--date", "1/13/2000"}, "month of \"1/13/2000\" is outside 1 to 12"},
        {{"--date", "1/0/2000"}, "month of \"1/0/2000\""},
        {{"--date", "30/2/2024"}, "day of \"30/2/2024\" is outside February 2024 (1 to 29)"},
        {{"--date", "29/2/2023"}, "day of \"29/2/2023\" is outside February 2023 (1 to 28)"},
        {{"--date", "31/4/2025"}, "day of \"31/4/2025\""},
        {{"--date", "0/4/2025"}, "day of \"0/4/2025\""},
        {{"--date", "1/1/2000", "--date", "2/1/2000"}, "--date"},
        {{"--days", "0"}, "--days: \"0\" is not a whole number from 1 to 3660"},
        {{"--days", "3661"}, "\"3661\""},
        {{"--days=-1"}, "\"-1\""},
        {{"--days", "12x"}, "\"12x\""},
        {{"--days", "0x10"}, "\"0x10\""},
        {{"--days", ""}, "--days"},
        {{"--format", "xml"}, "--format: \"xml\" is not one of text, csv, json"},
        {{"--format", "JSON"}, "\"JSON\""},
        {{"--person", "bob"}, "--person: \"bob\" is not NAME=day/month/year"},
        {{"--person", "=1/1/2000"}, "\"=1/1/2000\""},
        {{"--person", "bob=31/2/2000"}, "\"bob=31/2/2000\""},
        {{"--person", "a=1/1/2000", "b=2/2/2000"}, "b=2/2/2000"},
        {{"--format", "ics", "--date", "1/1/3001"}, "--date: an ics calendar holds the years 1"},
        {{"--date", "31/12/0", "--format", "ics"}, "not 0"},
        // What a terminal would turn into more lines, or into nothing, shown escaped.
        {{"--date", "1/1\n/2000"}, "\"1/1\\n/2000\""},
        {{"--person", "a\r\nb=1/1/2000x"}, "\"a\\r\\nb=1/1/2000x\""},
        {{"--format", "csv\x1b[2J\t\\"}, "\"csv\\x1b[2J\\t\\\\\""},
        {{"extra\nline"}, "extra\\nline"},
        {{"--notify", "--format", "text"}, "--notify: cannot be combined with --format"},
        {{"--days", "2", "--notify"}, "--notify: cannot be combined with --days"},
        {{"--ahead", "2"}, "--ahead: only goes with --notify"},
        {{"--notify", "--ahead", "31"}, "--ahead: \"31\" is not a whole number from 0 to 30"},
        {{"--notify", "--ahead=-1"}, "\"-1\""},
        {{"--notify", "--ahead", "1x"}, "\"1x\""},
        {{"--notify", "--ahead", ""}, "--ahead"},
    };
    // The working folder lies under m_root, so Tree covers a file written there as well as one in
    // the configuration folder. It is made before the first listing so that it does not count as a
    // change.
    const auto work = m_root / "work";
    std::filesystem::create_directories(work);
    const auto before = Tree();
    for (const Case& c : cases) {
        std::string label;
        for (const auto& a : c.args) {
            label += a + " ";
        }
        const auto run = RunReport(c.args, work.string());
        EXPECT_EQ(run.exitCode, 2) << label;
        EXPECT_EQ(run.out, "") << label;
        // One line feed in all, and it ends the text. An argument that itself contains line breaks
        // must therefore be shown escaped.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << label << run.err;
        EXPECT_EQ(run.err.back(), '\n') << label;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(run.err.rfind("wavecycle-report: ", 0), 0u) << label << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << label << run.err;
    }
    EXPECT_EQ(Tree(), before) << "a refused command line writes nothing";
    EXPECT_FALSE(std::filesystem::exists(Folder()));
}

TEST_F(CommandLineTest, HelpAndVersionGoToStandardOutput) {
    const auto help = RunReport({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    // An option added to the program without a mention in the help text is noticed only if it is
    // listed here too.
    for (const char* option :
         {"--date", "--days", "--person", "--format", "--notify", "--ahead", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    const auto version = RunReport({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("wavecycle-report ", 0), 0u) << version.out;
    // Asking for help or the version must not create the configuration folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(Folder()));
}

// Today as day/month/year without leading zeros, the shape in which the test puts together the
// date from the report. The C library counts months from 0 and years from 1900, hence the
// additions.
std::string LocalDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::to_string(local.tm_mday) + "/" + std::to_string(local.tm_mon + 1) + "/" +
           std::to_string(local.tm_year + 1900);
}

TEST_F(CommandLineTest, WithoutADateTheReportIsForTodayOnTheLocalClock) {
    // The clock is read before and after the run. If midnight falls in between, the report may
    // carry either date.
    const std::string before = LocalDateText();
    const auto run = RunReport({"--format", "json"});
    const std::string after = LocalDateText();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto date = nlohmann::json::parse(run.out).at("date");
    const std::string reported = std::to_string(date.at("day").get<int>()) + "/" +
                                 std::to_string(date.at("month").get<int>()) + "/" +
                                 std::to_string(date.at("year").get<int>());
    EXPECT_TRUE(reported == before || reported == after) << reported;  // midnight may pass
}

TEST_F(CommandLineTest, AnOutputThatCannotBeWrittenIsAnError) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    // On Linux each write to /dev/full fails for lack of space. The failure must end in status 1,
    // apart from the 2 that bad arguments get.
    const auto run = RunReport({"--date", "1/1/2000", "--days", "3660"}, {}, "/dev/full");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("could not write the report"), std::string::npos) << run.err;
}

// A reader that stops early (`| head`) ends the report by SIGPIPE, as it ends cat; where SIGPIPE
// is ignored the write fails instead, and that is status 1 with its line.
TEST_F(CommandLineTest, AReaderThatStopsEndsTheReportAsItEndsCat) {
    struct Case {
        const char* what;
        void (*disposition)(int);
    };
    for (const Case& c : {Case{"SIGPIPE as usual", SIG_DFL}, Case{"SIGPIPE ignored", SIG_IGN}}) {
        SCOPED_TRACE(c.what);
        int out[2];
        int err[2];
        // With close-on-exec the child keeps neither pipe's original descriptors. It has only the
        // copies made below as its outputs 1 and 2, since a duplicate does not carry the flag.
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        close(out[0]);  // the reader is gone before the first row
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // The child inherits an ignored SIGPIPE, as from a shell's `trap '' PIPE`.
        void (*before)(int) = signal(SIGPIPE, c.disposition);
        pid_t pid = -1;
        // The result is kept and checked later: a failing ASSERT returns at once and would leave
        // the changed SIGPIPE disposition and the open descriptors to the tests that follow.
        const bool started =
            report_test::SpawnReport({"--date", "1/1/2000", "--days", "3660"}, actions, pid);
        signal(SIGPIPE, before);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        // The parent must let go of its own write end, or the read loop below would never see the
        // end of the pipe.
        close(err[1]);
        ASSERT_TRUE(started);
        int status = 0;
        // The child is awaited before its error text is read. That works because a single line
        // fits in the pipe's buffer, so the child never has to wait for a reader.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        std::string errText;
        char buffer[512];
        for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) {
            errText.append(buffer, static_cast<std::size_t>(n));
        }
        close(err[0]);
        if (c.disposition == SIG_DFL) {
            // Death by signal leaves no exit status, and the program gets no chance to write its
            // error line.
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), SIGPIPE);
            EXPECT_EQ(errText, "");
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 1);
            // With the signal ignored, the write returns EPIPE instead, and its system text ends
            // the line.
            EXPECT_EQ(errText, "wavecycle-report: could not write the report: Broken pipe\n");
        }
    }
}

// A table stops at the last day a date may have, in every format; the births run to the ends.
TEST_F(CommandLineTest, ATableStopsAtTheLastDateTaken) {
    // The table asks for 3660 days from 1 December of the largest 32-bit year, where only 31 are
    // left. The birth lies in the smallest such year, so the days between them do not fit in 32
    // bits.
    const std::vector<std::string> late{"--date", "1/12/2147483647", "--days",
                                        "3660",   "--person",        "p=1/1/-2147483648"};
    auto csvArgs = late;
    csvArgs.insert(csvArgs.end(), {"--format", "csv"});
    const auto csv = RunReport(csvArgs);
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.err, "");
    // One header line and 31 rows; rows end in CR LF, so each has one line feed.
    EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 1 + 31) << "December only";
    EXPECT_NE(csv.out.find("\r\n31/12/2147483647,"), std::string::npos);
    // No row may run on into the following year. The birth year has the same digits, so this also
    // relies on the CSV not repeating the birth date.
    EXPECT_EQ(csv.out.find("2147483648"), std::string::npos);

    auto jsonArgs = late;
    jsonArgs.insert(jsonArgs.end(), {"--format", "json"});
    const auto js = RunReport(jsonArgs);
    ASSERT_EQ(js.exitCode, 0) << js.err;
    const auto days = nlohmann::json::parse(js.out).at("days");
    ASSERT_EQ(days.size(), 31u);
    EXPECT_EQ(days.back().at("date"),
              (nlohmann::json{{"day", 31}, {"month", 12}, {"year", 2147483647}}));

    const auto text = RunReport({"--date", "31/12/2147483647", "--days", "2"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // Two days were asked for and one exists; the heading must state the number actually shown.
    EXPECT_EQ(text.out.rfind("Biorhythm from 31/12/2147483647, 1 day,", 0), 0u) << text.out;
    EXPECT_EQ(text.out.find("2147483648"), std::string::npos) << text.out;

    // The opposite extreme: a report for the first date taken and a birth on the last, so the
    // number of days lived is hugely negative. It must still succeed.
    const auto early = RunReport({"--date", "1/1/-2147483648", "--person", "p=31/12/2147483647"});
    ASSERT_EQ(early.exitCode, 0) << early.err;
}

// On the last day only the critical days of that day are named; the others would fall after it.
TEST_F(CommandLineTest, TheNextCriticalDayNeverPassesTheLastDateTaken) {
    // Born 1/1/2000: on 31/12/2147483647 no cycle is critical, and each is within its period.
    const std::vector<std::string> last{"--date", "31/12/2147483647", "--person", "p=1/1/2000"};
    const auto text = RunReport(last);
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out.find("2147483648"), std::string::npos) << text.out;
    // The date falls 3 days into the 23-day cycle, and the sine of 3/23 of a turn is 0.73. The
    // next zero is more than a week off, past the last date, so a dash stands in place of a day.
    EXPECT_NE(text.out.find("physical    +73%  rising   -\n"), std::string::npos) << text.out;

    auto csvArgs = last;
    csvArgs.insert(csvArgs.end(), {"--format", "csv"});
    const auto csv = RunReport(csvArgs);
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.out.find("2147483648"), std::string::npos) << csv.out;
    // In CSV the missing date leaves its fields empty, so the row keeps its number of columns.
    EXPECT_NE(csv.out.find(",physical,23,73,rising,0,,,\r\n"), std::string::npos) << csv.out;

    auto jsonArgs = last;
    jsonArgs.insert(jsonArgs.end(), {"--format", "json"});
    const auto js = RunReport(jsonArgs);
    ASSERT_EQ(js.exitCode, 0) << js.err;
    // The parsed document gets a name because the loop below walks references into it; a temporary
    // could be gone before the first pass.
    const nlohmann::json doc = nlohmann::json::parse(js.out);
    for (const auto& cycle : doc.at("persons")[0].at("cycles")) {
        // The key must be present with a null value: at() throws if it is left out.
        EXPECT_TRUE(cycle.at("next_critical").is_null()) << cycle;
    }

    // A day earlier, a critical day on the last date is named.
    const auto before = RunReport({"--date", "30/12/2147483647", "--person", "p=19/12/2147483647"});
    ASSERT_EQ(before.exitCode, 0) << before.err;
    // On 30/12 the person is 11 days old, and the sine of 11/23 of a turn is 0.14. The 23-day
    // cycle crosses zero at day 11.5, so the critical day is day 12, which is 31/12, the last date
    // allowed.
    EXPECT_NE(before.out.find("physical    +14%  falling  31/12/2147483647\n"), std::string::npos)
        << before.out;
}

}  // namespace
