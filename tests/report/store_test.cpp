// The report only reads the settings store: never writes it, never creates it, and takes the
// chart's defaults when there is nothing to read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model/biorhythm.h"
#include "registry_fixture.h"
#include "report_process.h"
#include "store_files.h"

namespace {

using nlohmann::json;
using report_test::RunReport;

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
    ASSERT_EQ(persons.size(), 3u);
    for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(persons[p].at("birth"), (json{{"day", 26}, {"month", 7}, {"year", 1975}}));
        EXPECT_EQ(persons[p].at("shown"), p == 0);
    }
}

TEST_F(StoreTest, AnExistingStoreKeepsItsBytesAndItsTime) {
    WriteFile(report_test::kFixedStore);
    // An old time, so that any rewrite would show even within the file system's resolution.
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(48);
    std::filesystem::last_write_time(File(), old);
    struct stat before {};
    ASSERT_EQ(stat(File().c_str(), &before), 0);

    for (const auto& args : kEveryKindOfRun) {
        const auto run = RunReport(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    EXPECT_EQ(ReadFile(), report_test::kFixedStore);
    struct stat after {};
    ASSERT_EQ(stat(File().c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced by another file";
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"registry.reg"})
        << "no lock, temporary or backup file";
}

TEST_F(StoreTest, AMissingStoreGivesTheDefaultsAndIsNotCreated) {
    const auto run = RunReport({"--date", "14/3/2025", "--format", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    ExpectDefaults(json::parse(run.out).at("persons"));
    for (const auto& args : kEveryKindOfRun) {
        EXPECT_EQ(RunReport(args).exitCode, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(Folder())) << "not even the folder";
}

TEST_F(StoreTest, AStoreThatCannotBeReadGivesTheDefaults) {
    const std::string garbage = "this is not a registry file\n\x01\x02";
    WriteFile(garbage);
    auto run = RunReport({"--date", "14/3/2025", "--format", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectDefaults(json::parse(run.out).at("persons"));
    EXPECT_EQ(ReadFile(), garbage);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"registry.reg"}) << "no backup copy";

    // A file that cannot be read at all: here a folder in its place.
    std::filesystem::remove(File());
    std::filesystem::create_directory(File());
    run = RunReport({"--date", "14/3/2025", "--format", "json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectDefaults(json::parse(run.out).at("persons"));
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
    const Stored stored[] = {
        {INT_MIN, 20, INT_MAX, false}, {31, 2, 2003, true}, {INT_MAX, INT_MIN, INT_MIN, false}};
    for (std::size_t p = 0; p < 3; ++p) {
        const Stored& s = stored[p];
        EXPECT_EQ(persons[p].at("birth"),
                  (json{{"day", s.day}, {"month", s.month}, {"year", s.year}}));
        EXPECT_EQ(persons[p].at("shown"), s.shown);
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
    EXPECT_LT(text.out.find("-2147483648/20/2147483647", line), text.out.find('\n', line + 1))
        << "the birth date as stored, on master's line:\n"
        << text.out;
}

}  // namespace
