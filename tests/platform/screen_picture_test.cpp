// The pictures folder as user-dirs.dirs names it, and the screen saved there under a name that
// is never one already taken (through the headless host, which saves its latest frame).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/host/headless/headless_host.h"
#include "platform/screen_picture.h"
#include "tests/platform/sdl/env_override.h"

namespace platform_test {
namespace {

namespace fs = std::filesystem;

// HOME and XDG_CONFIG_HOME in a folder of the test's own, put back afterwards.
class PicturesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array. Home()
        // and Config() build on m_root and are of use only once it is set.
        char pattern[] = "/tmp/wavecycle-pictures-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        fs::create_directories(Home());
        fs::create_directories(Config());
        m_env.Set("HOME", Home().c_str());
        m_env.Set("XDG_CONFIG_HOME", Config().c_str());
    }
    void TearDown() override { fs::remove_all(m_root); }
    std::string Home() const { return m_root + "/home"; }
    std::string Config() const { return m_root + "/config"; }
    // The temporary stream replaces any earlier text and closes at the end of the statement, so
    // the file is complete before the code under test reads it.
    void UserDirs(const std::string& text) { std::ofstream(Config() + "/user-dirs.dirs") << text; }

  private:
    std::string m_root;
    // Restores the variables when the fixture is destroyed, which is after TearDown has removed
    // the folders.
    xtest::EnvOverride m_env;
};

TEST_F(PicturesTest, TheFolderIsXdgPicturesDirElseHome) {
    struct Case {
        const char* userDirs;  // null: no file
        std::string folder;    // under the home folder unless absolute
    };
    const Case cases[] = {
        {nullptr, ""},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/Bilder"},
        {"XDG_PICTURES_DIR=\"/srv/pictures/\"\n", "!/srv/pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", ""},  // xdg-user-dirs' way to switch one off
        {"  XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n", "/My \"Pics\""},
        {"# XDG_PICTURES_DIR=\"/elsewhere\"\n", ""},
        {"XDG_PICTURES_DIR=\"Pictures\"\n", ""},     // not absolute
        {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", ""},  // not $HOME
        {"XDG_PICTURES_DIR=\"$HOME/unclosed\n", ""},
        {"XDG_PICTURES_DIR=\"$HOME/a\"\nXDG_PICTURES_DIR=\"$HOME/b\"\n", "/b"},  // the last
    };
    for (const Case& c : cases) {
        // Clears the previous case's file, or a case with null would read it.
        fs::remove(Config() + "/user-dirs.dirs");
        if (c.userDirs != nullptr) {
            UserDirs(c.userDirs);
        }
        // A leading '!' marks an absolute result: "!/srv/pictures" expects "/srv/pictures", while
        // "/Bilder" expects Home() + "/Bilder". An empty folder expects Home() itself.
        const std::string want =
            !c.folder.empty() && c.folder[0] == '!' ? c.folder.substr(1) : Home() + c.folder;
        EXPECT_EQ(platform::PicturesFolder(), want) << (c.userDirs ? c.userDirs : "(no file)");
    }
    // Without XDG_CONFIG_HOME the file is ~/.config's.
    unsetenv("XDG_CONFIG_HOME");
    // The variable can be cleared directly above because SetUp already had m_env save its outside
    // value.
    fs::create_directories(Home() + "/.config");
    std::ofstream(Home() + "/.config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n";
    EXPECT_EQ(platform::PicturesFolder(), Home() + "/Fotos");
}

TEST_F(PicturesTest, SavesUnderTheNextFreeNameAndNothingOnFailure) {
    auto headless = std::make_unique<host::HeadlessHost>();
    // The raw pointer is taken before ownership moves to InstallHost, which returns the host
    // installed until now; that one is kept to be put back at the end.
    host::HeadlessHost* screen = headless.get();
    auto previous = host::InstallHost(std::move(headless));
    host::Frame frame;
    frame.pixels[0] = 0xF800;
    screen->Present(frame);

    UserDirs("XDG_PICTURES_DIR=\"$HOME/Pictures\"\n");
    fs::create_directories(Home() + "/Pictures");
    // Only number 2 is taken beforehand: the first save gets the plain name, and the second must
    // step over (2) to (3).
    std::ofstream(Home() + "/Pictures/Wavecycle 1-2-2003 (2).png") << "taken";
    const std::string base = Home() + "/Pictures/Wavecycle 1-2-2003";
    const auto first = platform::SaveScreenPicture("Wavecycle 1-2-2003");
    const auto second = platform::SaveScreenPicture("Wavecycle 1-2-2003");
    EXPECT_TRUE(first.saved) << first.why;
    EXPECT_EQ(first.path, base + ".png");
    EXPECT_TRUE(second.saved) << second.why;
    EXPECT_EQ(second.path, base + " (3).png");
    std::ifstream taken(base + " (2).png");
    // The file that was in the way keeps its content.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "taken");
    EXPECT_GT(fs::file_size(base + ".png"), 100u);

    // The folder is deliberately not created. The failed save then reports the folder as its path,
    // not a file name, and the system's text for the error as the reason.
    UserDirs("XDG_PICTURES_DIR=\"$HOME/Missing\"\n");
    const auto failed = platform::SaveScreenPicture("Wavecycle 1-2-2003");
    EXPECT_FALSE(failed.saved);
    EXPECT_EQ(failed.path, Home() + "/Missing");
    EXPECT_EQ(failed.why, "No such file or directory");

    // Puts the earlier host back for later tests; screen must not be used after this.
    host::InstallHost(std::move(previous));
}

}  // namespace
}  // namespace platform_test
