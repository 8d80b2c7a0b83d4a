// The date set through the real registry store in a private configuration folder.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/registry/testing.h"
#include "registry_fixture.h"
#include "settings/settings.h"

namespace {

using platform::registry::testing::FailNext;
using platform::registry::testing::Step;

// Index 0 is the chart date, 1 the master, 2 and 3 the slaves, as in the names Day_0 to Day_3. The
// arrays start at zero, so an entry that loading did not fill would not pass for the default
// 26/7/1975.
struct DateSet {
    EntryValues month{}, day{}, year{}, shown{};

    // The functions take month before day, while the stored text has the day first; the arrays
    // share one type, so the compiler would not notice a swap. The status that LoadDateSet returns
    // is dropped here, and tests that need it call the function themselves.
    void Load() { LoadDateSet(month, day, year, shown); }
    bool Save() const { return SaveDateSet(month, day, year, shown); }
};

// What a save of untouched defaults writes, byte for byte, each date followed by its switch. It is
// also what must replace an unreadable store once the defaults are saved.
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
    // Dates are stored as numbers and not checked against the calendar: 31/2/2003, month 20 and
    // month -3 must all come back as they went in, and so must switches other than 0 and 1.
    set.day[0] = 31, set.month[0] = 2, set.year[0] = 2003;
    set.day[1] = 5, set.month[1] = 12, set.year[1] = 2004;
    set.day[2] = INT_MIN, set.month[2] = 20, set.year[2] = INT_MAX;
    set.day[3] = 0, set.month[3] = -3, set.year[3] = -1;
    set.shown[0] = 7, set.shown[2] = 1, set.shown[3] = -1;
    ASSERT_TRUE(set.Save());
    // Read past LoadDateSet, so that day and month swapped in both saving and loading, which the
    // round trip below would not show, is caught here.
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
    // Only the year is missing from 15/6, so only the year falls back to 1975.
    EXPECT_EQ((std::array{set.day[2], set.month[2], set.year[2]}), (std::array{15, 6, 1975}));
    // The day 3 is read, then the "-" where a "/" is due ends the reading, and month and year keep
    // 7 and 1975.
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
    // rfind with position 0 asks whether the text starts this way. The comment and the other key
    // must stay at the head of the file, unchanged.
    EXPECT_EQ(after.rfind("REGEDIT4\n; my dates\n\n[HKEY_CURRENT_USER\\Software\\Other]\n"
                          "\"Day_0\"=\"1/1/2000\"\n",
                          0),
              0u)
        << after;
    // These lines are searched for one by one, because the save also adds values that the file did
    // not have, and their place is not fixed here.
    EXPECT_NE(after.find("\"note\"=\"keep me\"\n"), std::string::npos);
    EXPECT_NE(after.find("this line means nothing\n"), std::string::npos);
    EXPECT_NE(after.find("\"Day_1\"=\"29/2/1980\"\n"), std::string::npos);
}

TEST_F(DateSetTest, ValuesThatAreNotShortTextReadAsAbsent) {
    struct Case {
        std::string line;  // the value's line in the file
        LONG day;          // Day_1's day after loading
    };
    // The limit is 127 characters: "4/", 124 zeros and "5" make 2 + 124 + 1 = 127, and one more
    // zero makes 128. The dword and hex cases rest on wide characters of four bytes, lowest byte
    // first: dword 00000031 is stored as 31 00 00 00, which is the text "1" and so day 1, while
    // the twelve bytes read as "3/4" and give day 3. Where 26 is expected, the value counted as
    // absent and the default stayed.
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
    // The buffer gets no terminator, so after a return of 0 it must not be read as text. A caller
    // has to look at the return value first.
    std::fill(std::begin(out), std::end(out), 'x');
    EXPECT_EQ(ReadSetting("Day_0", out, kProductName), 0);
    EXPECT_EQ(out[0], 'x');
    // Returns 1 for success and 0 for failure, the reverse of registry_test::Write, whose
    // ERROR_SUCCESS is 0.
    ASSERT_EQ(WriteSetting("Day_0", "1/2/3", kProductName), 1);
    EXPECT_EQ(ReadSetting("Day_0", out, kProductName), 1);
    EXPECT_STREQ(out, "1/2/3");
    EXPECT_EQ(ReadSetting("Day_0", out, "Other"), 0) << "another product's key is separate";
}

// Set A in the file, with a line of the user's own; set B in memory, every value different.
constexpr const char* kSetAFile =
    "REGEDIT4\n\n"
    "[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n"
    "\"Day_0\"=\"1/1/2001\"\n\"disp_0\"=\"1\"\n"
    "\"Day_1\"=\"2/2/2002\"\n\"disp_1\"=\"1\"\n"
    "; mine\n"
    "\"Day_2\"=\"3/3/2003\"\n\"disp_2\"=\"0\"\n"
    "\"Day_3\"=\"4/4/2004\"\n\"disp_3\"=\"0\"\n";
// Set A's file after set B is saved over it: the values are replaced where they stand and the
// user's "; mine" keeps its place. Each date grows by one character, as from 1/1/2001 to
// 11/5/1991, and the switches keep their length, hence the 4 bytes that the size limit test counts
// on.
constexpr const char* kSetBFile =
    "REGEDIT4\n\n"
    "[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n"
    "\"Day_0\"=\"11/5/1991\"\n\"disp_0\"=\"5\"\n"
    "\"Day_1\"=\"12/6/1992\"\n\"disp_1\"=\"6\"\n"
    "; mine\n"
    "\"Day_2\"=\"13/7/1993\"\n\"disp_2\"=\"7\"\n"
    "\"Day_3\"=\"14/8/1994\"\n\"disp_3\"=\"8\"\n";

// Filled without loading, so it does not depend on the file. Entry 2, for example, is 13/7/1993
// with switch 7. No date or switch equals set A's, so a mixture of the two sets would show in the
// file.
DateSet SetB() {
    DateSet set;
    for (int i = 0; i < kDateSetEntries; ++i) {
        set.day[i] = 11 + i;
        set.month[i] = 5 + i;
        set.year[i] = 1991 + i;
        set.shown[i] = 5 + i;
    }
    return set;
}

struct SaveOutcome {
    bool saved;
    std::string err;
};

SaveOutcome SaveCapturingStderr(const DateSet& set) {
    ::testing::internal::CaptureStderr();
    // The save has to run before the captured text is fetched, because fetching it ends the
    // capture.
    const bool saved = set.Save();
    return {saved, ::testing::internal::GetCapturedStderr()};
}

// The one line of a failed save: the file and the reason, and nothing more.
void ExpectOneSaveLine(const std::string& err, const std::string& file, const std::string& reason) {
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // Compares the start of the line only, so a reason may be given in part, as the one about the
    // home folder is; the count above rules out a second line.
    EXPECT_EQ(err.rfind("Wavecycle: could not save the dates to " + file + ": " + reason, 0), 0u)
        << err;
}

// A step of the save failing as the system would fail it: the old set stays whole, or (once the
// new file is in place) the new set is there whole; one line says why.
TEST_F(DateSetTest, ASaveFailingAtAnyStepLeavesOneWholeSet) {
    struct Case {
        Step step;
        int error;
        std::string reason;
        const char* left;  // the file after it
    };
    // The rename is the turning point. A failure up to and including it leaves set A; when syncing
    // the folder fails, set B is already in place, yet the save still reports failure.
    const Case cases[] = {
        {Step::Lock, EACCES, "the lock file " + File().string() + ".lock: Permission denied",
         kSetAFile},
        {Step::OpenTemp, EROFS, "Read-only file system", kSetAFile},
        {Step::Write, ENOSPC, "No space left on device", kSetAFile},
        {Step::SyncFile, EIO, "Input/output error", kSetAFile},
        {Step::Rename, EDQUOT, "Disk quota exceeded", kSetAFile},
        {Step::SyncFolder, EIO, "Input/output error", kSetBFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Written afresh for each case, since a save that got past the rename leaves set B behind.
        WriteFile(kSetAFile);
        FailNext(c.step, c.error);
        const SaveOutcome outcome = SaveCapturingStderr(SetB());
        EXPECT_FALSE(outcome.saved);
        ExpectOneSaveLine(outcome.err, File().string(), c.reason);
        EXPECT_EQ(ReadFile(), c.left);
        EXPECT_TRUE(Temporaries().empty());
    }
    // The failure is used up by one save: the first write returns 0, and the second must succeed,
    // which also shows that the failed one left no lock in its way.
    FailNext(Step::Rename, EIO);
    EXPECT_EQ(WriteSetting("Day_0", "1/1/1", kProductName), 0);
    EXPECT_EQ(WriteSetting("Day_0", "1/1/1", kProductName), 1);
}

// The process killed (SIGKILL) as the save reaches each step: one whole set in the file.
TEST_F(DateSetTest, ASaveKilledAtAnyStepLeavesOneWholeSet) {
    // Not a store: the save copies it aside first.
    const std::string unreadable = std::string(kSetAFile) + '\0';
    // The contents are std::string here because one of them holds a NUL, at which a plain C string
    // would end.
    struct Case {
        Step step;
        std::string before;
        std::string left;
    };
    // In the last two cases the save is killed while copying the unreadable file aside, and then
    // at the rename after it. Both times the original must still be there, byte for byte.
    const Case cases[] = {
        {Step::Lock, kSetAFile, kSetAFile},     {Step::OpenTemp, kSetAFile, kSetAFile},
        {Step::Write, kSetAFile, kSetAFile},    {Step::SyncFile, kSetAFile, kSetAFile},
        {Step::Rename, kSetAFile, kSetAFile},   {Step::SyncFolder, kSetAFile, kSetBFile},
        {Step::Backup, unreadable, unreadable}, {Step::Rename, unreadable, unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        WriteFile(c.before);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set in the child, after the fork, so that the test program itself is never the one
            // killed.
            platform::registry::testing::KillAt(c.step);
            SetB().Save();
            // _exit skips the test program's own clean-up, which belongs to the parent. A normal
            // exit is not a signal, so a step that was not reached fails the check below.
            _exit(0);  // the step was never reached
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        // Unlike the test of failing steps, this one does not ask about temporary files: a killed
        // process has no chance to remove its own.
        EXPECT_TRUE(ReadFile() == c.left) << ReadFile();
    }
}

// Runs `body` in a child process as user `uid` (when it differs from ours, which needs root)
// and returns what it printed on standard error.
std::string StderrOfChild(uid_t uid, const std::function<void()>& body) {
    // The error texts returned here and at the end do not look like a save line, so a caller that
    // passes the result to ExpectOneSaveLine fails with the text shown.
    int fds[2];
    if (pipe(fds) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        dup2(fds[1], 2);
        // The groups go first and the user id last: once the process has given up root, it may no
        // longer change its groups.
        if (uid != getuid() &&
            (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) {
            _exit(3);
        }
        body();
        _exit(0);
    }
    // The parent must close its own copy of the writing end, or the loop below would never see the
    // end of the data.
    close(fds[1]);
    std::string err;
    char buffer[512];
    ssize_t n;
    // Read to the end before waiting: a child that filled the pipe would block while the parent
    // waited for it to finish.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        err.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? err : "child failed";
}

// A user id with no password entry; file modes bind it even when the tests run as root.
constexpr uid_t kStranger = 54321;

TEST_F(DateSetTest, TheSaveLineNamesTheRealReason) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* reason;
    };
    const Case cases[] = {
        {"the file is a folder", [this] { fs::create_directories(File()); }, "Is a directory"},
        {"the file is a FIFO",
         [this] {
             fs::create_directories(Folder());
             ASSERT_EQ(mkfifo(File().c_str(), 0600), 0);
         },
         "Not a regular file"},
        {"the config folder is a file", [this] { std::ofstream(Folder()) << "x"; },
         "Not a directory"},
        {"a link to nothing",
         [this] {
             fs::create_directories(Folder());
             fs::create_symlink("nowhere.reg", File());
         },
         "No such file or directory"},
        {"a save past the size limit",
         [this] {
             std::string text = kSetAFile;
             // The padding stops at 1,048,574 or 1,048,575 bytes, still within the limit of
             // 1,048,576, so the file as it stands is not too big. The 4 bytes that set B adds
             // take it to at least 1,048,578.
             while (text.size() < (1u << 20) - 2) {  // set B takes 4 bytes more than set A
                 text += ";\n";
             }
             WriteFile(text);
         },
         "the file would grow past its limit of 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Folder());
        c.make();
        // Several cases have no regular file to read; an empty text stands for that before and
        // after, so a save that created one with content would be noticed.
        const std::string before = fs::is_regular_file(File()) ? ReadFile() : "";
        const SaveOutcome outcome = SaveCapturingStderr(SetB());
        EXPECT_FALSE(outcome.saved);
        ExpectOneSaveLine(outcome.err, File().string(), c.reason);
        EXPECT_TRUE((fs::is_regular_file(File()) ? ReadFile() : "") == before);
    }
    fs::remove_all(Folder());

    // These need a user whom file modes stop, and one with no password entry: as root, a child
    // process takes such a user's id; otherwise the first runs as ourselves.
    const bool root = getuid() == 0;
    const uid_t user = root ? kStranger : getuid();
    WriteFile(kSetAFile);
    fs::permissions(File(), fs::perms::none);
    // The stranger must own the folders as well as the file, so that the file's own mode is what
    // stops the save and not a folder out of reach.
    if (root) {
        ASSERT_EQ(chown(m_root.c_str(), user, user), 0);
        ASSERT_EQ(chown(Folder().c_str(), user, user), 0);
        ASSERT_EQ(chown(File().c_str(), user, user), 0);
    }
    std::string err = StderrOfChild(user, [] { SetB().Save(); });
    ExpectOneSaveLine(err, File().string(), "Permission denied");
    // Gives the right to read back before the comparison, which would otherwise fail for a user
    // who is not root.
    fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(), kSetAFile);

    // A password entry can supply a home folder even when HOME is unset, so the last case cannot
    // be set up for such a user. The checks above have already run by then.
    if (!root && getpwuid(getuid()) != nullptr) {
        GTEST_SKIP() << "a user without a password entry needs root";
    }
    // The variables are removed in the child alone, and the parent's environment stays as the
    // fixture set it.
    err = StderrOfChild(user, [] {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("HOME");
        SetB().Save();
    });
    ExpectOneSaveLine(err, "the settings file", "No such file or directory (no home folder");
}

TEST_F(DateSetTest, LoadSaysWhatItFoundAndUnreadableStoresKeepTheDefaults) {
    namespace fs = std::filesystem;
    using Found = StoreStatus::Found;
    struct Case {
        const char* what;
        std::function<void()> make;
        Found found;
        const char* reason;
    };
    // Unreadable is a file that was read but is not a registry file; Failed is one that could not
    // be read at all. KeepUnreadableStore treats the two differently, as the tests below show.
    const Case cases[] = {
        {"no file", [] {}, Found::Missing, ""},
        {"set A", [this] { WriteFile(kSetAFile); }, Found::Readable, ""},
        {"a NUL byte", [this] { WriteFile(std::string(kSetAFile) + '\0'); }, Found::Unreadable,
         "NUL byte"},
        {"not REGEDIT4", [this] { WriteFile("[HKEY_CURRENT_USER]\n"); }, Found::Unreadable,
         "REGEDIT4"},
        {"a folder", [this] { fs::create_directories(File()); }, Found::Failed, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Folder());
        c.make();
        DateSet set;
        const StoreStatus status = LoadDateSet(set.month, set.day, set.year, set.shown);
        EXPECT_EQ(status.found, c.found);
        EXPECT_EQ(status.file, File().string());
        EXPECT_NE(status.reason.find(c.reason), std::string::npos) << status.reason;
        // Day_1 is 2/2/2002 in set A, so a readable store gives 2. The NUL case holds the same
        // text and must still give 26: nothing is taken from part of a bad file.
        EXPECT_EQ(set.day[1], c.found == Found::Readable ? 2 : 26);
    }
}

// Finds copies by the start of their names, since the rest varies. The folder must exist, or the
// iterator throws.
std::vector<std::filesystem::path> BadCopies(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("registry.reg.bad-", 0) == 0) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Found unreadable at start: kept aside at once with one line, and not copied again at exit.
TEST_F(DateSetTest, AnUnreadableStoreIsKeptAsideAtStartWithOneLine) {
    const std::string bad = std::string(kSetAFile) + '\0' + "\n";
    WriteFile(bad);
    DateSet set;
    // The load comes first because KeepUnreadableStore works from the status it returns. The set
    // now holds the defaults, which is why the later save writes kDefaultFile.
    const StoreStatus status = LoadDateSet(set.month, set.day, set.year, set.shown);
    ::testing::internal::CaptureStderr();
    KeepUnreadableStore(status);
    const std::string err = ::testing::internal::GetCapturedStderr();
    auto copies = BadCopies(Folder());
    // Stops the test here if there is no copy, because copies[0] is used below.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(err, "Wavecycle: could not read the dates in " + File().string() +
                       ": not a registry file (it holds a NUL byte); it is kept as " +
                       copies[0].string() + " and the defaults are shown.\n");
    {
        std::ifstream in(copies[0], std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bad);
    }
    EXPECT_EQ(ReadFile(), bad) << "nothing is written over it before the save";

    // This save replaces the bad file. The copy made at the start already keeps its bytes, so the
    // count must stay at one.
    ASSERT_TRUE(set.Save());
    EXPECT_EQ(ReadFile(), kDefaultFile);
    EXPECT_EQ(BadCopies(Folder()).size(), 1u) << "kept once";

    // A readable store is left alone, without a word.
    const StoreStatus readable = LoadDateSet(set.month, set.day, set.year, set.shown);
    ::testing::internal::CaptureStderr();
    KeepUnreadableStore(readable);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(BadCopies(Folder()).size(), 1u);
}

// A store that cannot be opened at all (a folder here) is said at start, in one line, and
// nothing is copied aside.
TEST_F(DateSetTest, AStoreThatCannotBeOpenedIsSaidAtStart) {
    std::filesystem::create_directories(File());
    DateSet set;
    const StoreStatus status = LoadDateSet(set.month, set.day, set.year, set.shown);
    ::testing::internal::CaptureStderr();
    KeepUnreadableStore(status);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Wavecycle: could not read the dates in " + File().string() +
                  ": Is a directory; the defaults are shown.\n");
    // Folder() exists because File() was created as a folder inside it, so the listing does not
    // throw.
    EXPECT_TRUE(BadCopies(Folder()).empty());
}

}  // namespace
