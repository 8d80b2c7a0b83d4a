// What a save may write and where: only in the user's own private folders, never through a
// planted link, never over a file the user made read-only; the file keeps its mode, and the
// files beside the store are named when they are in the way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>

#include "platform/registry_store.h"
#include "registry_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::LastRegistryWriteError;
using platform::registry::testing::KillAt;
using platform::registry::testing::Step;
using registry_test::Read;
using registry_test::RegistryTest;
using registry_test::Write;

const std::string kSection = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n";
const std::string kStored = kSection + "\"Day_0\"=\"1/1/2001\"\n";

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t ModeOf(const fs::path& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class PrivateStoreTest : public RegistryTest {
  protected:
    void SetUp() override {
        RegistryTest::SetUp();
        fs::create_directories(Folder());
        m_victim = m_root / "victim.txt";
        std::ofstream(m_victim) << "mine\n";
    }
    // The save failed, said `reason`, and left the store and the user's other file alone.
    void ExpectRefused(const std::string& reason, const std::string& before) const {
        EXPECT_NE(Write(L"Day_0", L"26/7/1975"), ERROR_SUCCESS);
        EXPECT_NE(LastRegistryWriteError().find(reason), std::string::npos)
            << LastRegistryWriteError();
        EXPECT_EQ(ReadFile(), before);
        EXPECT_EQ(Slurp(m_victim), "mine\n");
        EXPECT_TRUE(Temporaries().empty());
    }

    fs::path m_victim;
};

// A folder others can write in, as a misconfigured $XDG_CONFIG_HOME gives: a link planted there
// as registry.reg would turn the save onto another of the user's files.
TEST_F(PrivateStoreTest, AFolderOthersCanWriteIsNotWrittenIn) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string reason;
    };
    const fs::path shared = m_root / "shared";
    const Case cases[] = {
        {"open to everyone, a planted link",
         [&] {
             fs::permissions(Folder(), static_cast<fs::perms>(0777));
             fs::create_symlink(m_victim, File());
         },
         "the folder " + Folder().string() + " can be written by other users (mode 0777)"},
        {"sticky, as /tmp",
         [&] {
             fs::permissions(Folder(), static_cast<fs::perms>(01777));
             std::ofstream(File()) << kStored;
         },
         "(mode 1777)"},
        {"open to the group",
         [&] {
             fs::permissions(Folder(), static_cast<fs::perms>(0770));
             std::ofstream(File()) << kStored;
         },
         "(mode 0770)"},
        {"a link into a shared folder",
         [&] {
             fs::create_directories(shared);
             fs::permissions(shared, static_cast<fs::perms>(0777));
             std::ofstream(shared / "wavecycle.reg") << kStored;
             fs::create_symlink(shared / "wavecycle.reg", File());
         },
         "the folder " + shared.string() + " can be written by other users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Folder());
        fs::remove_all(shared);
        fs::create_directories(Folder());
        c.make();
        ExpectRefused(c.reason, ReadFile());
    }
    // Made private again, the same store saves.
    fs::remove_all(Folder());
    fs::create_directories(Folder());
    fs::permissions(Folder(), fs::perms::owner_all);
    std::ofstream(File()) << kStored;
    EXPECT_EQ(Write(L"Day_0", L"26/7/1975"), ERROR_SUCCESS);
    EXPECT_EQ(Read(L"Day_0"), L"26/7/1975");
}

TEST_F(PrivateStoreTest, AFolderOfAnotherUserIsNotWrittenIn) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user takes root";
    }
    std::ofstream(File()) << kStored;
    ASSERT_EQ(::chown(Folder().c_str(), 65534, 65534), 0);
    ExpectRefused("the folder " + Folder().string() + " belongs to another user", kStored);
}

// The user took the write bit away to keep the file as it is.
TEST_F(PrivateStoreTest, AReadOnlyStoreStays) {
    std::ofstream(File()) << kStored;
    ASSERT_EQ(chmod(File().c_str(), 0444), 0);
    ExpectRefused("the file is read-only", kStored);
    EXPECT_EQ(ModeOf(File()), 0444u);

    // Through a link the words name the file it leads to.
    const fs::path dotfiles = m_root / "dotfiles";
    fs::create_directories(dotfiles);
    fs::rename(File(), dotfiles / "wavecycle.reg");
    fs::create_symlink(dotfiles / "wavecycle.reg", File());
    ExpectRefused(
        "the file it links to, " + (dotfiles / "wavecycle.reg").string() + ", is read-only",
        kStored);
}

// A replace keeps the mode the file had; a new file is 0600 whatever the umask.
TEST_F(PrivateStoreTest, AReplacedStoreKeepsItsMode) {
    for (mode_t mode : {0600, 0640, 0644, 0604}) {
        SCOPED_TRACE(mode);
        std::ofstream(File()) << kStored;
        ASSERT_EQ(chmod(File().c_str(), mode), 0);
        ASSERT_EQ(Write(L"Day_0", L"26/7/1975"), ERROR_SUCCESS);
        EXPECT_EQ(ModeOf(File()), mode);
    }
    // A permissive umask, and one that would take the owner's own write bit: the new file is
    // 0600 either way, so the next save can still replace it.
    for (mode_t mask : {0000, 0277}) {
        SCOPED_TRACE(mask);
        fs::remove(File());
        const mode_t umaskBefore = ::umask(mask);
        const LONG first = Write(L"Day_0", L"26/7/1975");
        const LONG second = Write(L"Day_0", L"27/7/1975");
        ::umask(umaskBefore);
        ASSERT_EQ(first, ERROR_SUCCESS);
        EXPECT_EQ(second, ERROR_SUCCESS);
        EXPECT_EQ(ModeOf(File()), 0600u);
    }

    // A hard link to the store is split by the replace: it keeps the old text.
    const fs::path other = m_root / "hard-link.reg";
    fs::create_hard_link(File(), other);
    const std::string old = ReadFile();
    ASSERT_EQ(Write(L"Day_0", L"2/2/2002"), ERROR_SUCCESS);
    EXPECT_EQ(Slurp(other), old);
    EXPECT_EQ(Read(L"Day_0"), L"2/2/2002");
}

// The temporary file has a name no one can guess, made only where nothing stood, mode 0600. A
// save killed at its write leaves it; the next save removes it, and only the user's own files of
// that name.
TEST_F(PrivateStoreTest, TheTemporaryFileIsPrivateAndClearedWhenStale) {
    std::ofstream(File()) << kStored;
    ASSERT_EQ(chmod(File().c_str(), 0644), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KillAt(Step::Write);
        Write(L"Day_0", L"26/7/1975");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::vector<std::string> left = Temporaries();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(std::regex_match(left[0], std::regex("registry\\.reg\\.tmp-[A-Za-z0-9]{12}")))
        << left[0];
    EXPECT_EQ(ModeOf(Folder() / left[0]), 0600u) << "readable by others before its rename";
    EXPECT_EQ(ReadFile(), kStored);

    // Links planted at older fixed names are not followed, and not the save's to remove.
    fs::create_symlink(m_victim, Folder() / "registry.reg.tmp-planted0000");
    ASSERT_EQ(Write(L"Day_0", L"26/7/1975"), ERROR_SUCCESS);
    EXPECT_EQ(Temporaries(), std::vector<std::string>{"registry.reg.tmp-planted0000"});
    EXPECT_EQ(Slurp(m_victim), "mine\n");
    EXPECT_EQ(ModeOf(File()), 0644u);
}

// The lock file and the old temporary file's name are beside the store, not the store: in the
// way, they are named as what they are.
TEST_F(PrivateStoreTest, AFileBesideTheStoreInTheWayIsNamed) {
    const std::string lock = Folder().string() + "/registry.reg.lock";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string reason;
    };
    const Case cases[] = {
        {"the lock a link", [&] { fs::create_symlink(m_victim, lock); },
         "the lock file " + lock + " is a symbolic link"},
        {"the lock a link to nothing", [&] { fs::create_symlink("nowhere", lock); },
         "the lock file " + lock + " is a symbolic link"},
        {"the lock a folder", [&] { fs::create_directory(lock); },
         "the lock file " + lock + " is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(lock);
        std::ofstream(File()) << kStored;
        c.make();
        ExpectRefused(c.reason, kStored);
        EXPECT_EQ(LastRegistryWriteError().find("registry.reg:"), std::string::npos);
    }
}

}  // namespace
