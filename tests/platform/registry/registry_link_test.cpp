// A store kept as a symbolic link, say into a dotfiles folder: a save goes through the link to
// its target, and the link stays a link.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/registry_store.h"
#include "registry_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::registry::testing::FailNext;
using platform::registry::testing::Step;
using registry_test::Read;
using registry_test::RegistryTest;
using registry_test::Write;

const std::string kSection = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n";

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class LinkedStoreTest : public RegistryTest {
  protected:
    void SetUp() override {
        RegistryTest::SetUp();
        UseDotfiles(m_root / "dotfiles");
    }

    // The folder the link points into, holding the target and a file of the user's own.
    void UseDotfiles(const fs::path& folder) {
        m_dotfiles = folder;
        fs::create_directories(m_dotfiles);
        fs::create_directories(Folder());
        std::ofstream(m_dotfiles / "notes.txt") << "mine\n";
    }
    fs::path Target() const { return m_dotfiles / "wavecycle.reg"; }
    void WriteTarget(const std::string& text) const {
        std::ofstream(Target(), std::ios::binary) << text;
    }

    // A save changed nothing but the target, and left the link as it was.
    void ExpectOnlyTheTargetChanged(const fs::path& linkText) const {
        ASSERT_TRUE(fs::is_symlink(File()));
        EXPECT_EQ(fs::read_symlink(File()), linkText);
        EXPECT_EQ(Names(Folder()), (std::set<std::string>{"registry.reg", "registry.reg.lock"}));
        EXPECT_EQ(Names(m_dotfiles), (std::set<std::string>{"notes.txt", "wavecycle.reg"}));
        EXPECT_EQ(Slurp(m_dotfiles / "notes.txt"), "mine\n");
    }

    fs::path m_dotfiles;
};

TEST_F(LinkedStoreTest, ASaveGoesToTheTargetAndKeepsTheLink) {
    // Written by hand as an absolute or a relative link; a chain of links reaches the same file.
    const fs::path inConfig = m_root / "wavecycle" / "middle.reg";
    struct Case {
        const char* what;
        fs::path link;
        fs::path middle;  // empty, or a second link the first one points at
    };
    const Case cases[] = {
        {"absolute", Target(), {}},
        {"relative", "../dotfiles/wavecycle.reg", {}},
        {"chain", "middle.reg", "../dotfiles/wavecycle.reg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(Folder());
        fs::create_directories(Folder());
        fs::create_symlink(c.link, File());
        if (!c.middle.empty()) {
            fs::create_symlink(c.middle, inConfig);
        }
        WriteTarget(kSection + "\"Day_0\"=\"1/1/2001\"\n");
        ASSERT_EQ(chmod(Target().c_str(), 0644), 0);  // a dotfile's usual mode
        EXPECT_EQ(Read(L"Day_0"), L"1/1/2001");

        ASSERT_EQ(Write(L"Day_0", L"26/7/1975"), ERROR_SUCCESS);
        EXPECT_EQ(Slurp(Target()), kSection + "\"Day_0\"=\"26/7/1975\"\n");
        EXPECT_EQ(Read(L"Day_0"), L"26/7/1975");
        if (!c.middle.empty()) {
            ASSERT_TRUE(fs::is_symlink(inConfig));
            EXPECT_EQ(fs::read_symlink(inConfig), c.middle);
            fs::remove(inConfig);  // checked; the rest is as for a single link
        }
        ExpectOnlyTheTargetChanged(c.link);
        struct stat st{};
        ASSERT_EQ(stat(Target().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << "the target keeps its mode";
    }
}

// A rename cannot cross file systems: the new file is made in the target's own folder.
TEST_F(LinkedStoreTest, ATargetOnAnotherFileSystemIsSavedInPlace) {
    std::string pattern = "/dev/shm/wavecycle-dotfiles-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        GTEST_SKIP() << "no /dev/shm";
    }
    struct RemoveAtEnd {
        fs::path path;
        ~RemoveAtEnd() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } removeAtEnd{pattern};
    struct stat here{};
    struct stat there{};
    if (stat(m_root.c_str(), &here) != 0 || stat(pattern.c_str(), &there) != 0 ||
        here.st_dev == there.st_dev) {
        GTEST_SKIP() << "/dev/shm is on the same file system as the test's folder";
    }
    UseDotfiles(pattern);
    fs::create_symlink(Target(), File());
    WriteTarget(kSection + "\"Day_0\"=\"1/1/2001\"\n");
    EXPECT_EQ(Write(L"Day_0", L"26/7/1975"), ERROR_SUCCESS);
    EXPECT_EQ(Slurp(Target()), kSection + "\"Day_0\"=\"26/7/1975\"\n");
    ExpectOnlyTheTargetChanged(Target());
}

TEST_F(LinkedStoreTest, ALinkToNothingIsAFailedWriteAndStaysALink) {
    fs::create_symlink("../dotfiles/wavecycle.reg", File());
    EXPECT_EQ(Read(L"Day_0"), std::nullopt);
    EXPECT_NE(Write(L"Day_0", L"26/7/1975"), ERROR_SUCCESS);
    EXPECT_NE(platform::LastRegistryWriteError().find("link to nothing"), std::string::npos)
        << platform::LastRegistryWriteError();
    ASSERT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(fs::read_symlink(File()), "../dotfiles/wavecycle.reg");
    EXPECT_EQ(Names(m_dotfiles), std::set<std::string>{"notes.txt"});
    std::set<std::string> names = Names(Folder());
    names.erase("registry.reg.lock");
    EXPECT_EQ(names, std::set<std::string>{"registry.reg"});

    // Once the target is there, the same link works.
    WriteTarget("");
    EXPECT_EQ(Write(L"Day_0", L"26/7/1975"), ERROR_SUCCESS);
    EXPECT_EQ(Read(L"Day_0"), L"26/7/1975");
    ExpectOnlyTheTargetChanged("../dotfiles/wavecycle.reg");
}

TEST_F(LinkedStoreTest, AFailedSaveLeavesNoTemporaryFileBesideTheTarget) {
    fs::create_symlink(Target(), File());
    const std::string before = kSection + "\"Day_0\"=\"1/1/2001\"\n";
    WriteTarget(before);
    for (Step step : {Step::Write, Step::Rename}) {
        SCOPED_TRACE(static_cast<int>(step));
        FailNext(step, ENOSPC);
        EXPECT_EQ(Write(L"Day_0", L"26/7/1975"), ERROR_DISK_FULL);
        EXPECT_EQ(Slurp(Target()), before);
        ExpectOnlyTheTargetChanged(Target());
    }
}

// A target that is not a registry is copied aside beside the link, where the user looks for it.
TEST_F(LinkedStoreTest, AnUnreadableTargetIsCopiedAsideBesideTheLink) {
    fs::create_symlink(Target(), File());
    WriteTarget("Windows Registry Editor\n");
    ASSERT_EQ(Write(L"Day_0", L"26/7/1975"), ERROR_SUCCESS);
    EXPECT_EQ(Slurp(Target()), kSection + "\"Day_0\"=\"26/7/1975\"\n");
    std::set<std::string> names = Names(Folder());
    ASSERT_EQ(names.size(), 3u);
    names.erase("registry.reg");
    names.erase("registry.reg.lock");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.begin()->rfind("registry.reg.bad-", 0), 0u);
    EXPECT_EQ(Slurp(Folder() / *names.begin()), "Windows Registry Editor\n");
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(Names(m_dotfiles), (std::set<std::string>{"notes.txt", "wavecycle.reg"}));
}

}  // namespace
