// The date set through the real registry store in a private configuration folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/registry/testing.h"
#include "registry_fixture.h"
#include "settings/settings.h"

namespace {

using platform::registry::testing::FailNext;
using platform::registry::testing::Step;

struct DateSet {
    EntryValues month{}, day{}, year{}, shown{};

    void Load() { LoadDateSet(month, day, year, shown); }
    bool Save() const { return SaveDateSet(month, day, year, shown); }
};

constexpr const char* kDefaultFile =
    "REGEDIT4\n\n"
    "[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n"
    "\"Day_0\"=\"26/7/1975\"\n\"disp_0\"=\"1\"\n"
    "\"Day_1\"=\"26/7/1975\"\n\"disp_1\"=\"1\"\n"
    "\"Day_2\"=\"26/7/1975\"\n\"disp_2\"=\"0\"\n"
    "\"Day_3\"=\"26/7/1975\"\n\"disp_3\"=\"0\"\n";

class DateSetTest : public registry_test::RegistryTest {};

TEST_F(DateSetTest, FirstStartGivesTheDefaultsAndSavesExactlyTheEightValues) {
    DateSet set;
    set.Load();
    for (int i = 0; i < kDateSetEntries; ++i) {
        EXPECT_EQ(set.day[i], 26);
        EXPECT_EQ(set.month[i], 7);
        EXPECT_EQ(set.year[i], 1975);
    }
    EXPECT_EQ(set.shown[0], 1);
    EXPECT_EQ(set.shown[1], 1);
    EXPECT_EQ(set.shown[2], 0);
    EXPECT_EQ(set.shown[3], 0);
    EXPECT_FALSE(std::filesystem::exists(File())) << "loading must not create the store";

    EXPECT_TRUE(set.Save());
    EXPECT_EQ(ReadFile(), kDefaultFile);
}

TEST_F(DateSetTest, SavedValuesLoadBackUnchanged) {
    DateSet set;
    set.Load();
    set.day[0] = 31, set.month[0] = 2, set.year[0] = 2003;
    set.day[1] = 5, set.month[1] = 12, set.year[1] = 2004;
    set.day[2] = INT_MIN, set.month[2] = 20, set.year[2] = INT_MAX;
    set.day[3] = 0, set.month[3] = -3, set.year[3] = -1;
    set.shown[0] = 7, set.shown[2] = 1, set.shown[3] = -1;
    ASSERT_TRUE(set.Save());
    EXPECT_EQ(registry_test::Read(L"Day_1"), L"5/12/2004");
    EXPECT_EQ(registry_test::Read(L"Day_2"), L"-2147483648/20/2147483647");

    DateSet loaded;
    loaded.Load();
    for (int i = 0; i < kDateSetEntries; ++i) {
        EXPECT_EQ(loaded.day[i], set.day[i]) << i;
        EXPECT_EQ(loaded.month[i], set.month[i]) << i;
        EXPECT_EQ(loaded.year[i], set.year[i]) << i;
        EXPECT_EQ(loaded.shown[i], set.shown[i]) << i;
    }
}

TEST_F(DateSetTest, PartialTextsKeepTheDefaultsOfWhatDidNotParse) {
    ASSERT_EQ(registry_test::Write(L"Day_1", L"3/4/1980"), ERROR_SUCCESS);
    ASSERT_EQ(registry_test::Write(L"Day_2", L"15/6"), ERROR_SUCCESS);
    ASSERT_EQ(registry_test::Write(L"Day_3", L"3-4-1980"), ERROR_SUCCESS);
    ASSERT_EQ(registry_test::Write(L"disp_1", L"abc"), ERROR_SUCCESS);
    ASSERT_EQ(registry_test::Write(L"disp_2", L"1"), ERROR_SUCCESS);
    DateSet set;
    set.Load();
    EXPECT_EQ((std::array{set.day[1], set.month[1], set.year[1]}), (std::array{3, 4, 1980}));
    EXPECT_EQ((std::array{set.day[2], set.month[2], set.year[2]}), (std::array{15, 6, 1975}));
    EXPECT_EQ((std::array{set.day[3], set.month[3], set.year[3]}), (std::array{3, 7, 1975}));
    EXPECT_EQ(set.shown[1], 1) << "a switch that is not a number keeps its default";
    EXPECT_EQ(set.shown[2], 1) << "disp_2 = 1 switches slave 1 on";
}

TEST_F(DateSetTest, HandEditedFileLoadsAndKeepsEverythingElse) {
    const std::string before =
        "REGEDIT4\n"
        "; my dates\n\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\n"
        "\"Day_0\"=\"1/1/2000\"\n\n"
        "[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n"
        "\"Day_1\"=\"29/2/1980\"\n"
        "\"note\"=\"keep me\"\n"
        "this line means nothing\n";
    WriteFile(before);
    DateSet set;
    set.Load();
    EXPECT_EQ(set.day[0], 26) << "a value of another key is not ours";
    EXPECT_EQ((std::array{set.day[1], set.month[1], set.year[1]}), (std::array{29, 2, 1980}));
    ASSERT_TRUE(set.Save());
    const std::string after = ReadFile();
    EXPECT_EQ(after.rfind("REGEDIT4\n; my dates\n\n[HKEY_CURRENT_USER\\Software\\Other]\n"
                          "\"Day_0\"=\"1/1/2000\"\n",
                          0),
              0u)
        << after;
    EXPECT_NE(after.find("\"note\"=\"keep me\"\n"), std::string::npos);
    EXPECT_NE(after.find("this line means nothing\n"), std::string::npos);
    EXPECT_NE(after.find("\"Day_1\"=\"29/2/1980\"\n"), std::string::npos);
}

TEST_F(DateSetTest, ValuesThatAreNotShortTextReadAsAbsent) {
    struct Case {
        std::string line;  // the value's line in the file
        LONG day;          // Day_1's day after loading
    };
    const Case cases[] = {
        {"\"Day_1\"=\"4/" + std::string(124, '0') + "5\"", 4},   // 127 characters: read
        {"\"Day_1\"=\"4/" + std::string(125, '0') + "5\"", 26},  // 128: absent
        {"\"Day_1\"=\"3/4/1980 \xc3\xa9t\xc3\xa9\"", 26},        // not ASCII: not read here
        {"\"Day_1\"=dword:ffffffff", 26},
        {"\"Day_1\"=dword:00000031", 1},  // the bytes of L"1" by chance
        {"\"Day_1\"=hex:33,00,00,00", 3},
        {"\"Day_1\"=hex:33,00,00,00,2f,00,00,00,34,00,00,00", 3},  // wide text "3/4" by chance
        {"\"Day_1\"=hex:ff,ff,ff,ff,ff,ff", 26},
    };
    for (const Case& c : cases) {
        WriteFile("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n" + c.line + "\n");
        DateSet set;
        set.Load();
        EXPECT_EQ(set.day[1], c.day) << c.line;
    }
}

TEST_F(DateSetTest, ReadSettingLeavesTheBufferAloneWhenNothingIsRead) {
    char out[kSettingTextBytes];
    std::fill(std::begin(out), std::end(out), 'x');
    EXPECT_EQ(ReadSetting("Day_0", out, kProductName), 0);
    EXPECT_EQ(out[0], 'x');
    ASSERT_EQ(WriteSetting("Day_0", "1/2/3", kProductName), 1);
    EXPECT_EQ(ReadSetting("Day_0", out, kProductName), 1);
    EXPECT_STREQ(out, "1/2/3");
    EXPECT_EQ(ReadSetting("Day_0", out, "Other"), 0) << "another product's key is separate";
}

TEST_F(DateSetTest, FailedSaveSaysSoOnceAndLeavesTheOldValue) {
    DateSet set;
    set.Load();
    ASSERT_TRUE(set.Save());
    const std::string file = File().string();
    struct Case {
        Step step;
        int error;
        const char* reason;
    };
    for (const Case& c : {Case{Step::OpenTemp, EROFS, "Read-only file system"},
                          Case{Step::Write, ENOSPC, "No space left on device"}}) {
        set.day[0] = set.day[0] + 1;
        FailNext(c.step, c.error);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(set.Save());
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(file), std::string::npos) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(registry_test::Read(L"Day_0"), L"26/7/1975");
    }
    // Every write failing (the folder is a file) still gives a single line.
    std::filesystem::remove_all(Folder());
    WriteFile("");  // makes the folder
    std::filesystem::remove_all(Folder());
    { std::ofstream(Folder()) << "not a folder"; }
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(set.Save());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    std::filesystem::remove(Folder());

    FailNext(Step::Rename, EIO);
    EXPECT_EQ(WriteSetting("Day_0", "1/1/1", kProductName), 0);
    EXPECT_EQ(WriteSetting("Day_0", "1/1/1", kProductName), 1);
}

}  // namespace
