// What happens to the file when things go wrong: a bad file, a failed write, a process killed
// mid-write, two writers at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/reg_file.h"
#include "registry_fixture.h"

namespace {

using namespace std::chrono_literals;
using platform::registry::testing::Step;
using registry_test::kKey;
using registry_test::Read;
using registry_test::RegistryTest;
using registry_test::Write;

// Breaks the store's writes in several ways and checks that the file afterwards is either the old
// one or the new one, whole. Failures come from injected errors at named steps, from real
// obstacles in the file system, and from child processes killed while they write. The concurrent
// tests let two writers add values to one file and then look for every value. Helpers here list
// the copies set aside for bad files, read files as raw bytes, and follow the progress a child
// reports through a pipe. In the kill test, that report is what tells the parent which values the
// file may hold.
std::vector<std::filesystem::path> Backups(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("registry.reg.bad-", 0) == 0) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Opens in binary mode so that bytes compare exactly. A file that can't be opened gives an empty
// string, not an error.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(RegistryTest, AFileThatIsNotARegistryIsCopiedAsideBeforeItIsReplaced) {
    // The length is given because the text holds NUL bytes, which would end it early; 21 counts
    // its 20 bytes and the literal's terminator. The first byte stands in a literal of its own, as
    // the E after it would otherwise be read as part of the hex escape.
    const std::string binary(
        "\x7f"
        "ELF\x02\x01\x01\0\0\0garbage\n\xff\xfe",
        21);
    for (const std::string& content : {binary, std::string("Windows Registry Editor\n")}) {
        // Starts each round from an empty folder, so the count of copies below belongs to this
        // content alone.
        std::filesystem::remove_all(Folder());
        WriteFile(content);
        EXPECT_EQ(Read(L"Day_0"), std::nullopt);
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        EXPECT_TRUE(Backups(Folder()).empty());  // reading alone changes nothing
        EXPECT_EQ(ReadFile(), content);

        ASSERT_EQ(Write(L"Day_0", L"26/7/1975"), ERROR_SUCCESS);
        auto backups = Backups(Folder());
        ASSERT_EQ(backups.size(), 1u);
        EXPECT_EQ(Slurp(backups[0]), content);
        struct stat st{};
        ASSERT_EQ(stat(backups[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(ReadFile(),
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n"
                  "\"Day_0\"=\"26/7/1975\"\n");
        // By now the file is a valid store, so a second write must not set another copy aside.
        ASSERT_EQ(Write(L"Day_1", L"1/1/2000"), ERROR_SUCCESS);
        EXPECT_EQ(Backups(Folder()).size(), 1u);
    }
}

// Each step of a write failing as the system would fail it: the old file stays as it was.
TEST_F(RegistryTest, AFailedWriteLeavesTheOldFile) {
    ASSERT_EQ(Write(L"Day_0", L"1/1/2001"), ERROR_SUCCESS);
    const std::string before = ReadFile();
    struct Case {
        Step step;
        int error;
        LONG expected;
    };
    // Each row pairs a step with the errno it fails with and the registry code the caller should
    // see. No permission and a read-only file system both become access denied, a full disk and an
    // exceeded quota both become disk full, and an I/O error becomes a general write failure.
    const Case cases[] = {
        {Step::Lock, EACCES, ERROR_ACCESS_DENIED}, {Step::OpenTemp, EROFS, ERROR_ACCESS_DENIED},
        {Step::Write, ENOSPC, ERROR_DISK_FULL},    {Step::SyncFile, EIO, ERROR_CANTWRITE},
        {Step::Rename, EDQUOT, ERROR_DISK_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        // Arms one failure for the coming write; the read at the end of the round runs normally.
        platform::registry::testing::FailNext(c.step, c.error);
        EXPECT_EQ(Write(L"Day_0", L"2/2/2002"), c.expected);
        EXPECT_EQ(ReadFile(), before);
        // Even a failure at the rename, when the temporary file is already written, must leave no
        // temporary behind.
        EXPECT_TRUE(Temporaries().empty());
        EXPECT_EQ(Read(L"Day_0"), L"1/1/2001");
    }
    // A bad file whose copy cannot be made is not written over.
    WriteFile("not a registry\n");
    // The copy comes before the replacement, so failing it has to stop the write while the bad
    // file is still in place.
    platform::registry::testing::FailNext(Step::Backup, ENOSPC);
    EXPECT_EQ(Write(L"Day_0", L"2/2/2002"), ERROR_DISK_FULL);
    EXPECT_EQ(ReadFile(), "not a registry\n");
    EXPECT_TRUE(Backups(Folder()).empty());
}

// Real failures that stop root as well as anyone else.
TEST_F(RegistryTest, AWriteThatCannotBeMadeFailsCleanly) {
    // The folder is a file.
    std::ofstream(m_root / "wavecycle") << "in the way\n";
    EXPECT_NE(Write(L"Day_0", L"1/1/2001"), ERROR_SUCCESS);
    EXPECT_EQ(Slurp(m_root / "wavecycle"), "in the way\n");
    // The obstacle has to go before the next part, which creates a folder and writes to the store.
    std::filesystem::remove(m_root / "wavecycle");

    // A folder where older versions made their temporary file is in no save's way.
    std::filesystem::create_directories(Folder() / "registry.reg.tmp");
    ASSERT_EQ(Write(L"Day_0", L"1/1/2001"), ERROR_SUCCESS);
    EXPECT_EQ(Read(L"Day_0"), L"1/1/2001");
    EXPECT_TRUE(std::filesystem::is_directory(Folder() / "registry.reg.tmp"));
    std::filesystem::remove(Folder() / "registry.reg.tmp");

    // The file exists but cannot be read (it is a folder): nothing is written over it.
    std::filesystem::rename(File(), m_root / "saved");
    std::filesystem::create_directory(File());
    EXPECT_NE(Write(L"Day_0", L"2/2/2002"), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::is_directory(File()));
}

TEST_F(RegistryTest, AReadOnlyFolderFailsCleanly) {
    ASSERT_EQ(Write(L"Day_0", L"1/1/2001"), ERROR_SUCCESS);
    const std::string before = ReadFile();
    std::filesystem::permissions(
        Folder(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Root can create files despite the mode, and then the write below would succeed. The probe
    // finds that out by trying, and the test is skipped.
    if (std::FILE* probe = std::fopen((Folder() / "probe").c_str(), "w")) {
        std::fclose(probe);
        GTEST_SKIP() << "file modes do not bind this user (root); covered by the tests above";
    }
    EXPECT_EQ(Write(L"Day_0", L"2/2/2002"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadFile(), before);
    EXPECT_EQ(Read(L"Day_0"), L"1/1/2001");
}

// A file with a hundred other values, as a long-used store might look.
std::string BusyFile() {
    // The comment line, the hundred values and the second section are there to be lost: a write
    // that dropped or reordered unrelated lines would show in the comparisons.
    std::string text =
        "REGEDIT4\n; kept by hand\n\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n";
    for (int i = 0; i < 100; ++i) {
        text += "\"Other_" + std::to_string(i) + "\"=\"value " + std::to_string(i) + "\"\n";
    }
    return text + "\n[HKEY_CURRENT_USER\\Software\\Other]\n\"Keep\"=dword:00000007\n";
}

// Reads everything a child reported on the pipe; returns the last complete number.
long LastReported(int fd, std::string& pending) {
    char buffer[4096];
    ssize_t n;
    // Reads until end of file or an error. While the writer lives the descriptor has to be
    // non-blocking, so that an empty pipe ends the loop and doesn't hang it.
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        pending.append(buffer, static_cast<std::size_t>(n));
    }
    // Text after the last line break is a number still arriving and is left in pending for the
    // next call. For "7\n8\n1" the last break is at 3 and the one before it at 1, so the result is
    // 8. Without any complete line the result is -1.
    std::size_t end = pending.rfind('\n');
    if (end == std::string::npos) {
        return -1;
    }
    std::size_t start = pending.rfind('\n', end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    return std::stol(pending.substr(start, end - start));
}

TEST_F(RegistryTest, AProcessKilledMidWriteLeavesTheOldOrTheNewValue) {
    WriteFile(BusyFile());
    // A mode other than the 0600 of a new file, so that the check at the end shows it was carried
    // over by each replacement.
    ASSERT_EQ(chmod(File().c_str(), 0640), 0);
    ASSERT_EQ(Write(L"Counter", L"0"), ERROR_SUCCESS);
    // The file with Counter at 0 serves as the template for the exact comparison in each trial.
    const std::string keptPart = ReadFile();
    const auto deadline = std::chrono::steady_clock::now() + 12s;
    // A fixed seed gives the same sequence of delays in each run, though scheduling still varies
    // where the kill lands.
    std::mt19937 random(12345);
    long last = 0;
    int trials = 0;
    for (; trials < 300 && std::chrono::steady_clock::now() < deadline; ++trials) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            // Counts up from where the file stands, telling the parent each value written.
            for (long v = last + 1;; ++v) {
                if (Write(L"Counter", std::to_wstring(v)) != ERROR_SUCCESS) {
                    _exit(2);
                }
                // Reported only after the write has returned, so a number the parent has read is
                // already in the file. The parent's check on the value rests on this order.
                std::string line = std::to_string(v) + "\n";
                if (write(fds[1], line.data(), line.size()) < 0) {
                    _exit(3);
                }
            }
        }
        close(fds[1]);
        std::string pending;
        // Wait (bounded) for the first write to land, then kill at a random moment after it.
        long acknowledged = -1;
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        for (auto until = std::chrono::steady_clock::now() + 5s;
             acknowledged < 0 && std::chrono::steady_clock::now() < until;) {
            pollfd p{fds[0], POLLIN, 0};
            poll(&p, 1, 100);
            // Stays at -1 until a whole line has come, which keeps the loop going. Each poll waits
            // at most 100 ms, so the 5 s limit is noticed in time.
            acknowledged = LastReported(fds[0], pending);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The writer's loop has no normal end; an exit with 2 or 3 means that a write or a report
        // failed, and the trial would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        ASSERT_GE(acknowledged, 0) << "no write finished in 5 s";
        // Drains the pipe again once the child is gone, to count what it reported between the
        // first number and the kill. Without this, the file could rightly be many values ahead of
        // acknowledged.
        acknowledged = std::max(acknowledged, LastReported(fds[0], pending));
        close(fds[0]);

        // Whole, readable, all other values there, and the last value or the one in flight.
        const std::string text = ReadFile();
        auto parsed = platform::registry::Parse(text);
        ASSERT_EQ(parsed.found, platform::RegistryStoreStatus::Found::Readable);
        auto value = Read(L"Counter");
        ASSERT_TRUE(value.has_value()) << text;
        long found = std::stol(*value);
        // If 7 was the last number reported, the child may have died before replacing the file
        // with 8, or after that but before reporting it. So 7 and 8 are both right, and anything
        // else is a lost or invented value.
        ASSERT_TRUE(found == acknowledged || found == acknowledged + 1)
            << "acknowledged " << acknowledged << ", file has " << found;
        std::string expected = keptPart;
        // 13 is the length of the replaced text, quotes and equals sign included. Only the number
        // may differ from the template.
        expected.replace(expected.find("\"Counter\"=\"0\""), 13,
                         "\"Counter\"=\"" + std::to_string(found) + "\"");
        ASSERT_EQ(text, expected);
        // The next child counts on from what the file really holds, so numbers rise across trials.
        // Each trial lands at least one write, which is why last can't be below trials.
        last = found;
    }
    EXPECT_GE(trials, 100) << "too few trials ran in the time allowed";
    EXPECT_GE(last, trials);
    // Every replace kept the file's mode, and the next save clears what killed ones left.
    struct stat st{};
    ASSERT_EQ(stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Children killed before their rename may have left temporary files; one ordinary save has to
    // remove them.
    ASSERT_EQ(Write(L"Counter", L"0"), ERROR_SUCCESS);
    EXPECT_TRUE(Temporaries().empty());
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    WriteFile(BusyFile());
    constexpr int kEach = 60;
    // The pipe is a starting gate: no byte is ever sent, and both children wait for end of file so
    // that their writes overlap.
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> children;
    for (char who : {'A', 'B'}) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // End of file comes only when every copy of the write end is closed, so each child
            // must drop the one it inherited or it would wait for itself.
            close(go[1]);
            char c;
            if (read(go[0], &c, 1) != 0) {  // starts when the parent closes its end
                _exit(4);
            }
            for (int i = 0; i < kEach; ++i) {
                std::wstring name = std::wstring(1, static_cast<wchar_t>(who)) + std::to_wstring(i);
                if (Write(name.c_str(), std::to_wstring(i * 7)) != ERROR_SUCCESS) {
                    _exit(5);
                }
            }
            _exit(0);
        }
        children.push_back(child);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // The names are distinct, so all 120 values must be there. A writer that saved a set read
    // before the other's last save would have erased some of them.
    for (char who : {'A', 'B'}) {
        for (int i = 0; i < kEach; ++i) {
            std::wstring name = std::wstring(1, static_cast<wchar_t>(who)) + std::to_wstring(i);
            EXPECT_EQ(Read(name.c_str()), std::to_wstring(i * 7)) << who << i;
        }
    }
    EXPECT_EQ(Read(L"Other_99"), L"value 99");
}

TEST_F(RegistryTest, TwoThreadsWritingAtOnceLoseNothing) {
    constexpr int kEach = 40;
    std::vector<std::thread> threads;
    for (wchar_t who : {L'A', L'B'}) {
        // Captures who by value because the loop variable is gone or changed by the time the
        // thread runs.
        threads.emplace_back([who] {
            for (int i = 0; i < kEach; ++i) {
                std::wstring name = std::wstring(1, who) + std::to_wstring(i);
                EXPECT_EQ(Write(name.c_str(), std::to_wstring(i)), ERROR_SUCCESS);
            }
        });
    }
    // Both threads must have finished before the values are read back. No file is planted in this
    // test, so they may also meet while creating the store.
    for (auto& t : threads) {
        t.join();
    }
    for (wchar_t who : {L'A', L'B'}) {
        for (int i = 0; i < kEach; ++i) {
            std::wstring name = std::wstring(1, who) + std::to_wstring(i);
            EXPECT_EQ(Read(name.c_str()), std::to_wstring(i));
        }
    }
}

}  // namespace
