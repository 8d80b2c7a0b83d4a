// Many calls as one: a write batch makes the calls between its start and its commit one replace
// of the file, and a read snapshot makes the reads while it lives one read of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/registry/reg_file.h"
#include "platform/registry_store.h"
#include "registry_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::RegistryReadSnapshot;
using platform::RegistryWriteBatch;
using registry_test::kKey;
using registry_test::Read;
using registry_test::RegistryTest;
using registry_test::Write;

const std::string kSection = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n";

class BatchTest : public RegistryTest {
  protected:
    ino_t Inode() const {
        struct stat st{};
        return ::stat(File().c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // Replaces the file whole, as another program's save does.
    void ReplaceFile(const std::string& text) {
        const fs::path temp = Folder() / "other.tmp";
        std::ofstream(temp, std::ios::binary) << text;
        fs::rename(temp, File());
    }
};

TEST_F(BatchTest, TheCallsOfABatchReachTheFileOnlyAtItsCommit) {
    const std::string before = kSection + "; mine\n\"Day_0\"=\"1/1/2000\"\nnot a value line\n";
    WriteFile(before);
    const ino_t inode = Inode();
    {
        RegistryWriteBatch batch;
        ASSERT_EQ(Write(L"Day_0", L"2/2/2002"), ERROR_SUCCESS);
        ASSERT_EQ(Write(L"Day_1", L"3/3/2003"), ERROR_SUCCESS);
        ASSERT_EQ(Write(L"Other", L"x", L"Software\\Other"), ERROR_SUCCESS);
        EXPECT_EQ(ReadFile(), before);
        EXPECT_EQ(Inode(), inode);
        EXPECT_EQ(Read(L"Day_0"), L"2/2/2002") << "the batch's own calls see its values";
        EXPECT_EQ(Read(L"Other", L"Software\\Other"), L"x");
        ASSERT_TRUE(batch.Commit());
        EXPECT_EQ(platform::LastRegistryWriteError(), "");
    }
    EXPECT_EQ(ReadFile(), kSection +
                              "; mine\n\"Day_0\"=\"2/2/2002\"\n\"Day_1\"=\"3/3/2003\"\n"
                              "not a value line\n\n[HKEY_CURRENT_USER\\Software\\Other]\n"
                              "\"Other\"=\"x\"\n");
    EXPECT_NE(Inode(), inode);

    // Without its commit a batch writes nothing, and the calls after it write on their own.
    const std::string committed = ReadFile();
    {
        RegistryWriteBatch batch;
        ASSERT_EQ(Write(L"Day_0", L"9/9/1999"), ERROR_SUCCESS);
    }
    EXPECT_EQ(ReadFile(), committed);
    EXPECT_EQ(Read(L"Day_0"), L"2/2/2002");
    ASSERT_EQ(Write(L"Day_2", L"4/4/2004"), ERROR_SUCCESS);
    EXPECT_EQ(Read(L"Day_2"), L"4/4/2004");
}

// The batch holds the lock from its start: a writer on another thread waits for the commit
// and then adds its value to the batch's file instead of being written over.
TEST_F(BatchTest, AWriterOnAnotherThreadWaitsForTheCommit) {
    WriteFile(kSection);
    std::optional<RegistryWriteBatch> batch(std::in_place);
    ASSERT_EQ(Write(L"Day_0", L"2/2/2002"), ERROR_SUCCESS);
    std::thread other([] { EXPECT_EQ(Write(L"Theirs", L"t"), ERROR_SUCCESS); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a chance to slip in
    EXPECT_EQ(ReadFile(), kSection);
    ASSERT_TRUE(batch->Commit());
    batch.reset();
    other.join();
    EXPECT_EQ(Read(L"Day_0"), L"2/2/2002");
    EXPECT_EQ(Read(L"Theirs"), L"t");
}

// A call that fails inside the batch fails the whole batch: its set would lack that value.
TEST_F(BatchTest, AFailedCallFailsTheBatchAndTheFileStays) {
    WriteFile(kSection + "\"Day_0\"=\"1/1/2000\"\n");
    const std::string before = ReadFile();
    RegistryWriteBatch batch;
    ASSERT_EQ(Write(L"Day_0", L"2/2/2002"), ERROR_SUCCESS);
    const std::wstring tooLong(2000, L'x');
    EXPECT_EQ(Write(L"Day_1", tooLong), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(batch.Commit());
    EXPECT_NE(platform::LastRegistryWriteError(), "");
    EXPECT_EQ(ReadFile(), before);
}

// A file the store made must stay one it can read: a save past the size limit is refused.
TEST_F(BatchTest, AWriteThatWouldPassTheSizeLimitIsRefusedAndTheFileStaysReadable) {
    std::string text = kSection + "\"Day_0\"=\"1/1/2000\"\n";
    const std::string padding = "; " + std::string(100, '.') + "\n";
    while (text.size() + padding.size() < platform::registry::kMaxFileBytes - 100) {
        text += padding;
    }
    WriteFile(text);
    ASSERT_EQ(Write(L"Day_1", L"26/7/1975"), ERROR_SUCCESS) << "a write that fits";
    const std::string fits = ReadFile();
    ASSERT_LT(platform::registry::kMaxFileBytes - fits.size(), 300u);
    const std::wstring tooMuch(300, L'x');
    EXPECT_EQ(Write(L"Long", tooMuch), ERROR_CANTWRITE);
    EXPECT_NE(platform::LastRegistryWriteError().find("limit of 1 MiB"), std::string::npos)
        << platform::LastRegistryWriteError();
    EXPECT_TRUE(ReadFile() == fits);
    {
        RegistryWriteBatch batch;
        ASSERT_EQ(Write(L"Long", tooMuch), ERROR_SUCCESS);
        EXPECT_FALSE(batch.Commit());
        EXPECT_NE(platform::LastRegistryWriteError().find("limit"), std::string::npos);
    }
    EXPECT_TRUE(ReadFile() == fits);
    // Still a store: read, and written in place, with every line of it kept.
    EXPECT_EQ(Read(L"Day_0"), L"1/1/2000");
    ASSERT_EQ(Write(L"Day_1", L"1/1/1"), ERROR_SUCCESS);
    const std::string after = ReadFile();
    EXPECT_EQ(after.size(), fits.size() - 4);
    EXPECT_EQ(after.compare(after.size() - 1000, 1000, fits, fits.size() - 1000, 1000), 0);
}

TEST_F(BatchTest, ASnapshotReadsOneVersionOfTheFile) {
    WriteFile(kSection + "\"Day_0\"=\"1/1/2000\"\n");
    {
        const RegistryReadSnapshot snapshot;
        EXPECT_EQ(snapshot.Status().found, platform::RegistryStoreStatus::Found::Readable);
        EXPECT_EQ(Read(L"Day_0"), L"1/1/2000");
        ReplaceFile(kSection + "\"Day_0\"=\"2/2/2002\"\n\n[HKEY_CURRENT_USER\\Software\\New]\n");
        EXPECT_EQ(Read(L"Day_0"), L"1/1/2000");
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\New", 0, KEY_READ, &key),
                  ERROR_FILE_NOT_FOUND);
    }
    EXPECT_EQ(Read(L"Day_0"), L"2/2/2002");
}

// What a snapshot finds, and why a file is no store.
TEST_F(BatchTest, ASnapshotSaysWhatItFound) {
    using Kind = platform::RegistryStoreStatus::Found;
    struct Case {
        const char* name;
        std::function<void()> make;
        Kind kind;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", [] {}, Kind::Missing, ""},
        {"readable", [this] { WriteFile(kSection + "\"Day_0\"=\"1/1/2000\"\n"); }, Kind::Readable,
         ""},
        {"a NUL byte", [this] { WriteFile(kSection + std::string("\"Day_0\"=\"1\0\"\n", 13)); },
         Kind::Unreadable, "NUL byte"},
        {"not REGEDIT4", [this] { WriteFile("Windows Registry Editor Version 5.00\n"); },
         Kind::Unreadable, "REGEDIT4"},
        // Another registry editor's export, in both byte orders.
        {"UTF-16 LE", [this] { WriteFile(std::string("\xFF\xFER\0E\0G\0", 8)); }, Kind::Unreadable,
         "it is UTF-16 text"},
        {"UTF-16 BE", [this] { WriteFile(std::string("\xFE\xFF\0R\0E\0G", 8)); }, Kind::Unreadable,
         "it is UTF-16 text"},
        {"a link to nothing",
         [this] {
             fs::create_directories(Folder());
             fs::create_symlink("nowhere.reg", File());
         },
         Kind::Failed, "the file is a link to nothing"},
        {"over the limit",
         [this] { WriteFile(kSection + std::string(platform::registry::kMaxFileBytes, ';')); },
         Kind::Unreadable, "larger than 1 MiB"},
        {"a folder", [this] { fs::create_directories(File()); }, Kind::Failed, "Is a directory"},
        {"a FIFO",
         [this] {
             fs::create_directories(Folder());
             ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
         },
         Kind::Failed, "Not a regular file"},
        {"config folder a file", [this] { std::ofstream(Folder()) << "x"; }, Kind::Failed,
         "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Folder());
        c.make();
        const RegistryReadSnapshot snapshot;
        EXPECT_EQ(snapshot.Status().found, c.kind);
        EXPECT_NE(snapshot.Status().reason.find(c.reason), std::string::npos)
            << snapshot.Status().reason;
        HKEY key = nullptr;
        const LONG rc = RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key);
        if (c.kind == Kind::Readable) {
            EXPECT_EQ(rc, ERROR_SUCCESS);
            RegCloseKey(key);
        } else if (c.kind == Kind::Failed) {
            EXPECT_NE(rc, ERROR_SUCCESS);
            EXPECT_NE(rc, ERROR_FILE_NOT_FOUND) << "a file that cannot be read is not absent";
        } else {
            EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
        }
    }
}

// Another process holding the store's lock (stopped, say) holds up a write only a bounded time,
// and the write's failure names that lock: a start with an unreadable store neither waits for
// ever nor says nothing.
TEST_F(BatchTest, ALockHeldElsewhereIsWaitedForABoundedTimeAndNamed) {
    WriteFile("not a registry file\n");
    const std::string lockPath = Folder().string() + "/registry.reg.lock";
    const int held = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);  // another open file: as another process's lock
    const auto began = std::chrono::steady_clock::now();
    std::string reason;
    const std::string copy = platform::KeepUnreadableRegistryStore(reason);
    const auto took = std::chrono::steady_clock::now() - began;
    close(held);
    EXPECT_EQ(copy, "");
    EXPECT_NE(reason.find(lockPath), std::string::npos) << reason;
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_EQ(ReadFile(), "not a registry file\n");
}

}  // namespace
