// The report's memory stays the same whatever it prints: a long table of many persons, in
// every format, peaks far below what it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "registry_fixture.h"
#include "report_process.h"

extern char** environ;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

struct Peak {
    int exitCode = -1;
    long maxRssKiB = 0;
};

// Runs the report with its output thrown away; the child's own peak resident size from wait4.
Peak RunMeasured(const std::vector<std::string>& arguments) {
    Peak peak;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const bool started = report_test::SpawnReport(arguments, actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    if (!started) {
        return peak;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
        peak.exitCode = WEXITSTATUS(status);
        peak.maxRssKiB = usage.ru_maxrss;
    }
    return peak;
}

class ReportMemoryTest : public registry_test::RegistryTest {};

// 200 persons over 3660 days: 15 MB of text, 29 MB of CSV, 46 MB of calendar. JSON writes
// 49 MB for each 366 days, so a thousand days stand for it to keep the test quick.
TEST_F(ReportMemoryTest, StaysUnder64MBForTwoHundredPersonsOverTenYears) {
    if (kSanitized) {
        GTEST_SKIP() << "a sanitizer's own memory would be measured";
    }
    std::vector<std::string> persons;
    for (int p = 0; p < 200; ++p) {
        persons.insert(
            persons.end(),
            {"--person", "person " + std::to_string(p) + "=" + std::to_string(1 + p % 28) + "/" +
                             std::to_string(1 + p % 12) + "/" + std::to_string(1940 + p % 80)});
    }
    constexpr long kBoundKiB = 64 * 1024;
    struct Case {
        const char* format;
        const char* days;
    };
    for (const Case& c :
         {Case{"text", "3660"}, Case{"csv", "3660"}, Case{"ics", "3660"}, Case{"json", "1000"}}) {
        std::vector<std::string> args{"--date", "1/1/2025", "--days", c.days, "--format", c.format};
        args.insert(args.end(), persons.begin(), persons.end());
        const Peak peak = RunMeasured(args);
        EXPECT_EQ(peak.exitCode, 0) << c.format;
        EXPECT_GT(peak.maxRssKiB, 0) << c.format;
        EXPECT_LT(peak.maxRssKiB, kBoundKiB) << c.format << " over " << c.days << " days";
    }
}

// The sheet writes each page as it is finished: fifty pages of 366 days (160 MB of PDF) never
// hold the document. With cairo 1.16 (Debian 12) they peak where one page does; cairo 1.18
// (Debian 13) keeps about 130 KB a finished page until the document ends.
TEST_F(ReportMemoryTest, SheetOfTwoHundredPersonsPeaksWhereOnePageDoes) {
    if (kSanitized) {
        GTEST_SKIP() << "a sanitizer's own memory would be measured";
    }
    const auto measure = [](int count) {
        std::vector<std::string> args{"--date", "1/1/2025", "--days", "366", "--format", "pdf"};
        for (int p = 0; p < count; ++p) {
            args.insert(args.end(),
                        {"--person",
                         "person " + std::to_string(p) + "=" + std::to_string(1 + p % 28) + "/" +
                             std::to_string(1 + p % 12) + "/" + std::to_string(1940 + p % 80)});
        }
        return RunMeasured(args);
    };
    const Peak onePage = measure(4);
    const Peak fiftyPages = measure(200);
    ASSERT_EQ(onePage.exitCode, 0);
    ASSERT_EQ(fiftyPages.exitCode, 0);
    EXPECT_LT(fiftyPages.maxRssKiB, 32 * 1024);
    EXPECT_LT(fiftyPages.maxRssKiB, onePage.maxRssKiB + 49 * 192)
        << "one page " << onePage.maxRssKiB << " KiB";
}

}  // namespace
