// The report only reads the settings store: never writes it, never creates it, and takes the
// chart's defaults when there is nothing to read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "model/biorhythm.h"
#include "registry_fixture.h"
#include "report_process.h"
#include "store_files.h"

namespace {

using nlohmann::json;
using report_test::RunReport;

// Two tests go through this list, one with kFixedStore in place and one with no store, and both
// expect exit status 0 from each run. A kind of run added here must therefore succeed without a
// store too.
const std::vector<std::vector<std::string>> kEveryKindOfRun{
    {"--date", "14/3/2025"},
    {"--date", "14/3/2025", "--format", "csv"},
    {"--date", "14/3/2025", "--format", "json"},
    {"--date", "14/3/2025", "--days", "40"},
    {"--date", "14/3/2025", "--person", "a=1/1/2000"},
    {"--date", "16/3/2025", "--notify"},  // nothing due that day or the next
    {},
};

class StoreTest : public registry_test::RegistryTest {
  protected:
    // directory_iterator throws when the folder is missing, so the folder must exist before the
    // call. It gives names in no set order, which does no harm while the callers expect a single
    // name; a longer list would have to be sorted first.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
};

// Born 26/7/1975, "master" shown, the others off: the chart's first start.
void ExpectDefaults(const json& persons) {
    // This leaves the helper, not the calling test; it keeps the loop below from indexing past the
    // end of a shorter array.
    ASSERT_EQ(persons.size(), 3u);
    for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(persons[p].at("birth"), (json{{"day", 26}, {"month", 7}, {"year", 1975}}));
        // Index 0 is the store's entry 1, the master: entry 0 is the chart date, which the report
        // leaves out.
        EXPECT_EQ(persons[p].at("shown"), p == 0);
    }
}

TEST_F(StoreTest, AnExistingStoreKeepsItsBytesAndItsTime) {
    WriteFile(report_test::kFixedStore);
    // An old time, so that any rewrite would show even within the file system's resolution.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(File(), old);
    struct stat before{};
    // Taken after the time is set back, so that the old time is what the runs are compared with.
    ASSERT_EQ(stat(File().c_str(), &before), 0);

    for (const auto& args : kEveryKindOfRun) {
        const auto run = RunReport(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    EXPECT_EQ(ReadFile(), report_test::kFixedStore);
    struct stat after{};
    ASSERT_EQ(stat(File().c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // A temporary file renamed over the store could carry the same bytes and even the same time,
    // but the path would then lead to another inode.
    EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced by another file";
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"registry.reg"})
        << "no lock, temporary or backup file";
}

TEST_F(StoreTest, AMissingStoreGivesTheDefaultsAndIsNotCreated) {
    const auto run = RunReport({"--date", "14/3/2025", "--format", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Having no store is a normal state and goes unmentioned, unlike a store that is there and
    // cannot be read.
    EXPECT_EQ(run.err, "");
    ExpectDefaults(json::parse(run.out).at("persons"));
    for (const auto& args : kEveryKindOfRun) {
        EXPECT_EQ(RunReport(args).exitCode, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(Folder())) << "not even the folder";
}

// A store that exists but cannot be read: one line naming the file and the reason, no report,
// status 1, and the file left as it was. Defaults printed here would pass for the user's dates.
TEST_F(StoreTest, AStoreThatCannotBeReadIsAnError) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    // The UTF-16 text is built with its length, 8, because the literal holds NULs: without the
    // length the string would end at the first of them, after three bytes.
    const Case cases[] = {
        {"a folder", [this] { fs::create_directories(File()); }, "Is a directory"},
        {"a FIFO",
         [this] {
             // Opening a FIFO for reading normally waits for a writer, and none comes here, so a
             // report that simply opened it would hang instead of failing.
             fs::create_directories(Folder());
             ASSERT_EQ(mkfifo(File().c_str(), 0600), 0);
         },
         "Not a regular file"},
        {"a NUL byte", [this] { WriteFile(report_test::kFixedStore + '\0'); }, "NUL byte"},
        {"UTF-16", [this] { WriteFile(std::string("\xFF\xFER\0E\0G\0", 8)); }, "UTF-16"},
        // As the chart, which will not save through it.
        {"a link to nothing",
         [this] {
             fs::create_directories(Folder());
             fs::create_symlink("elsewhere.reg", File());
         },
         "the file is a link to nothing"},
        {"not REGEDIT4", [this] { WriteFile("this is not a registry file\n\x01\x02"); },
         "REGEDIT4"},
        {"no permission",
         [this] {
             WriteFile(report_test::kFixedStore);
             fs::permissions(File(), fs::perms::none);
         },
         "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before may have left a folder, a FIFO or a link under the store's name, which
        // WriteFile could not be expected to replace.
        fs::remove_all(Folder());
        c.make();
        // The case is recognised by its label, so the two texts must change together.
        if (std::string(c.what) == "no permission" && getuid() == 0) {
            continue;  // root reads it anyway; the settings tests give this reason as another user
        }
        const auto run = RunReport({"--date", "14/3/2025"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        // The expected text borrows the part after the last ": " from the output itself, so this
        // line pins the program name, the wording and the path, and the next one looks for the
        // reason.
        EXPECT_EQ(run.err, "wavecycle-report: cannot read the stored dates in " + File().string() +
                               ": " + run.err.substr(run.err.rfind(": ") + 2));
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(FolderEntries(), std::vector<std::string>{"registry.reg"})
            << "no backup copy, lock or temporary file";
        // Persons given on the command line need no store.
        EXPECT_EQ(RunReport({"--date", "14/3/2025", "--person", "a=1/1/2000"}).exitCode, 0);
    }
}

// Another program saving whole sets over and over while reports run: each report shows one
// set, never the persons of one and the rest of another.
TEST_F(StoreTest, ReportsDuringSavesShowOneWholeSet) {
    // The number n is the day and the switch of all three persons: set(1) has 1/1/1971, 1/2/1972
    // and 1/3/1973, all shown; set(2) has 2/1/1971, 2/2/1972 and 2/3/1973, all off, since 2 is not
    // 1. One person's day is thus enough to tell which set the rest must come from.
    auto set = [](int n) {
        const std::string d = std::to_string(n);
        return report_test::StoreText("\"Day_1\"=\"" + d + "/1/1971\"\n\"disp_1\"=\"" + d +
                                      "\"\n\"Day_2\"=\"" + d + "/2/1972\"\n\"disp_2\"=\"" + d +
                                      "\"\n\"Day_3\"=\"" + d + "/3/1973\"\n\"disp_3\"=\"" + d +
                                      "\"\n");
    };
    const std::string sets[2] = {set(1), set(2)};
    // Written before the thread starts, so that the first report finds a store and the writer
    // finds the folder for its temporary file.
    WriteFile(sets[0]);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const std::string temp = (Folder() / "writer.tmp").string();
        // Starting at 1 puts sets[1] over the sets[0] already there, so each rename changes the
        // content.
        for (int n = 1; !stop.load(); ++n) {
            std::FILE* f = std::fopen(temp.c_str(), "wb");
            if (f == nullptr) {
                return;
            }
            std::fwrite(sets[n % 2].data(), 1, sets[n % 2].size(), f);
            std::fclose(f);
            // The file is closed, and so flushed, before the rename, which swaps it in as one
            // step: a report opening the path gets the old file or the new one, whole.
            std::rename(temp.c_str(), File().c_str());
        }
    });
    int reports = 0;
    int mixed = 0;
    int failed = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (; reports < 400 && std::chrono::steady_clock::now() < until; ++reports) {
        const auto run = RunReport({"--date", "14/3/2025", "--format", "json"});
        if (run.exitCode != 0) {
            // Failures are counted, not asserted: an early return would destroy a thread that has
            // not been joined, and that ends the whole test program.
            ++failed;
            continue;
        }
        const json persons = json::parse(run.out).at("persons");
        const int first = persons.at(0).at("birth").at("day").get<int>();
        for (std::size_t p = 0; p < 3; ++p) {
            // Person p must have month p + 1 and year 1971 + p; the JSON library compares signed
            // and unsigned integers by value, so the mixed types do not matter.
            if (persons[p].at("birth") !=
                    json({{"day", first}, {"month", p + 1}, {"year", 1971 + p}}) ||
                persons[p].at("shown") != (first == 1)) {
                ++mixed;
                break;
            }
        }
    }
    stop = true;
    writer.join();
    std::printf("%d reports during saves: %d mixed, %d failed\n", reports, mixed, failed);
    // Finding no mixed report means little after a handful of runs, so a slow machine fails here
    // rather than passing unnoticed.
    EXPECT_GE(reports, 200) << "too few reports ran in the time allowed";
    EXPECT_EQ(mixed, 0);
    EXPECT_EQ(failed, 0);
}

TEST_F(StoreTest, StoredValuesAreTakenAsTheChartTakesThem) {
    // Out-of-range months and days, the ends of 32 bits, partial texts and odd switches.
    WriteFile(report_test::StoreText(
        "\"Day_1\"=\"-2147483648/20/2147483647\"\n\"disp_1\"=\"0\"\n"
        "\"Day_2\"=\"31/2/2003\"\n\"disp_2\"=\"1\"\n"
        "\"Day_3\"=\"2147483647/-2147483648/-2147483648\"\n\"disp_3\"=\"-1\"\n"));
    const auto run = RunReport({"--date", "14/3/2025", "--format", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json persons = json::parse(run.out).at("persons");
    ASSERT_EQ(persons.size(), 3u);
    struct Stored {
        int day, month, year;
        bool shown;
    };
    // In the order of Day_1 to Day_3. The switches 0 and -1 both mean off.
    const Stored stored[] = {
        {INT_MIN, 20, INT_MAX, false}, {31, 2, 2003, true}, {INT_MAX, INT_MIN, INT_MIN, false}};
    for (std::size_t p = 0; p < 3; ++p) {
        const Stored& s = stored[p];
        EXPECT_EQ(persons[p].at("birth"),
                  (json{{"day", s.day}, {"month", s.month}, {"year", s.year}}));
        EXPECT_EQ(persons[p].at("shown"), s.shown);
        // For slave 1 the stored 31/2/2003 is passed on as it is. February 2003 had 28 days, so
        // day 31 is three days past its end, 3 March, which the check after the loop uses.
        EXPECT_EQ(persons[p].at("days_lived"), DaysLived(14, 3, 2025, s.day, s.month, s.year));
        for (const json& cycle : persons[p].at("cycles")) {
            EXPECT_GE(cycle.at("value"), -100);
            EXPECT_LE(cycle.at("value"), 100);
        }
    }
    // 31/2/2003 counts on into March, as on the chart.
    EXPECT_EQ(persons[1].at("days_lived"), DaysLived(14, 3, 2025, 3, 3, 2003));

    const auto text = RunReport({"--date", "14/3/2025"});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    const auto line = text.out.find("\nmaster (off) ");
    ASSERT_NE(line, std::string::npos) << text.out;
    // The search for the line's end starts one further on because `line` is itself at a newline. A
    // date that is not found gives npos, the largest value, and fails the comparison.
    EXPECT_LT(text.out.find("-2147483648/20/2147483647", line), text.out.find('\n', line + 1))
        << "the birth date as stored, on master's line:\n"
        << text.out;
}

}  // namespace
