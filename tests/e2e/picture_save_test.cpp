// Ctrl+S in the real window: the picture lands in the pictures folder that user-dirs.dirs
// names, under the chart date's name and never over a file, holds exactly the window's pixels
// and the program's own frame at the window's factor, and the title and stderr say where; a
// folder that cannot take it is named with the reason, and the program goes on.
#include <sys/stat.h>

#include <csignal>
#include <thread>

#include "chart_layout.h"
#include "png_file.h"
#include "program_test.h"
#include "registry_text.h"

namespace e2e {
namespace {

class PictureSave : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        auto values = FirstStartValues();
        values["Day_0"] = "14/3/2025";
        WriteConfig(FileWith(values));
    }

    // The pictures folder as xdg-user-dirs writes it, relative to the home folder.
    void PicturesAt(const std::string& underHome) {
        ASSERT_TRUE(
            WriteText(Dir() + "/config/user-dirs.dirs",
                      "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                      "XDG_PICTURES_DIR=\"$HOME/" +
                          underHome + "\"\n"));
    }
    std::string Home() const { return Dir() + "/home"; }

    bool Type(const std::string& keys) {
        return xtest::Xdotool("windowfocus " + std::to_string(Window()) + " key " + keys);
    }

    // Polls until ok holds, for at most the long wait.
    static bool Eventually(const std::function<bool()>& ok) {
        const auto deadline = std::chrono::steady_clock::now() + kLongWait;
        while (!ok()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    // The real program's own frame for these dates: one run with the windowless host.
    std::optional<PngImage> OwnFrame() {
        auto env = Environment();
        env["WAVECYCLE_HOST"] = "headless";
        env["WAVECYCLE_SNAPSHOT"] = Dir() + "/frame.png";
        auto child = Launch("headless", env);
        if (!child) {
            return std::nullopt;
        }
        std::optional<PngImage> frame;
        Eventually([&] { return (frame = ReadPngFile(Dir() + "/frame.png")).has_value(); });
        child->Signal(SIGTERM);
        const auto status = child->WaitForExit(kLongWait);
        EXPECT_TRUE(status && ExitedWithZero(*status));
        return frame;
    }
};

TEST_F(PictureSave, CtrlSSavesTheWindowsPixelsUnderTheDatesNameNeverOverAFile) {
    PicturesAt("Bilder");
    const std::string folder = Home() + "/Bilder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_TRUE(WriteText(folder + "/Wavecycle 14-3-2025.png", "someone else's"));
    const auto own = OwnFrame();
    ASSERT_TRUE(own);
    ASSERT_EQ(own->width, 240);

    ASSERT_TRUE(StartProgram());
    xtest::Snapshot before;
    ASSERT_TRUE(Client().Read(Window(), &before));
    ASSERT_TRUE(Type("ctrl+s"));
    const std::string second = folder + "/Wavecycle 14-3-2025 (2).png";
    ASSERT_TRUE(Eventually([&] {
        return Output("program").find("wavecycle: saved " + second + "\n") != std::string::npos;
    })) << Output("program");
    EXPECT_TRUE(Eventually([&] {
        return Client().Title(Window()) ==
               "Wavecycle \u2014 saved \u2026/Wavecycle 14-3-2025 (2).png";
    })) << Client().Title(Window());
    EXPECT_EQ(ReadText(folder + "/Wavecycle 14-3-2025.png"), "someone else's");

    const auto saved = ReadPngFile(second);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->width, 480);
    ASSERT_EQ(saved->height, 640);
    int differWindow = 0;
    int differOwn = 0;
    for (int y = 0; y < 640; ++y) {
        for (int x = 0; x < 480; ++x) {
            differWindow += saved->At(x, y) != (before.At(x, y) & 0xFFFFFF);
            differOwn += saved->At(x, y) != own->At(x / 2, y / 2);
        }
    }
    EXPECT_EQ(differWindow, 0) << "pixels unlike the window's";
    EXPECT_EQ(differOwn, 0) << "pixels unlike the program's own frame";

    // Again: the next free name. Nothing else changed, on screen or in the dates.
    ASSERT_TRUE(Type("ctrl+s"));
    ASSERT_TRUE(Eventually([&] {
        return Output("program").find("wavecycle: saved " + folder +
                                      "/Wavecycle 14-3-2025 (3).png\n") != std::string::npos;
    })) << Output("program");
    xtest::Snapshot after;
    ASSERT_TRUE(Client().Read(Window(), &after));
    EXPECT_EQ(after.rgb, before.rgb);

    // With the picker open, the picture is the picker's, as shown.
    Picture last;
    ASSERT_TRUE(TapUntil(100, 310, [](const Picture& p) { return PickerOpen(p); }, &last));
    xtest::Snapshot picker;
    ASSERT_TRUE(Client().Read(Window(), &picker));
    ASSERT_TRUE(Type("ctrl+s"));
    const std::string fourth = folder + "/Wavecycle 14-3-2025 (4).png";
    ASSERT_TRUE(Eventually([&] {
        return Output("program").find("wavecycle: saved " + fourth + "\n") != std::string::npos;
    })) << Output("program");
    const auto withPicker = ReadPngFile(fourth);
    ASSERT_TRUE(withPicker);
    ASSERT_EQ(withPicker->rgb.size(), picker.rgb.size());
    int differPicker = 0;
    for (std::size_t i = 0; i < picker.rgb.size(); ++i) {
        differPicker += withPicker->rgb[i] != (picker.rgb[i] & 0xFFFFFF);
    }
    EXPECT_EQ(differPicker, 0);
    EXPECT_NE(withPicker->rgb, saved->rgb);
    ASSERT_TRUE(Type("ctrl+q"));
    int status = 0;
    ASSERT_TRUE(WaitForExit(&status));
    EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status);
    EXPECT_EQ(KeyValues(ReadConfig())["Day_0"], "14/3/2025");
}

TEST_F(PictureSave, AFolderThatCannotTakeItIsNamedWithTheReasonAndTheProgramGoesOn) {
    // A file where the folder should be stops even a root user's save.
    PicturesAt("Pictures");
    ASSERT_TRUE(WriteText(Home() + "/Pictures", "not a folder"));
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(Type("ctrl+s"));
    ASSERT_TRUE(Eventually([&] {
        return Output("program") == "wavecycle: could not save the picture in " + Home() +
                                        "/Pictures: Not a directory\n";
    })) << Output("program");
    EXPECT_TRUE(Eventually([&] {
        return Client().Title(Window()) == "Wavecycle \u2014 not saved: Not a directory";
    })) << Client().Title(Window());
    // The notice has its few seconds, then the title is the program's again.
    EXPECT_TRUE(Eventually([&] { return Client().Title(Window()) == "Wavecycle"; }))
        << Client().Title(Window());

    // Still running and taking keys: Right moves the date, Ctrl+Q saves it.
    ASSERT_TRUE(Type("Right"));
    ASSERT_TRUE(Type("ctrl+q"));
    int status = 0;
    ASSERT_TRUE(WaitForExit(&status));
    EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status);
    EXPECT_EQ(KeyValues(ReadConfig())["Day_0"], "15/3/2025");
}

TEST_F(PictureSave, WithoutUserDirsTheHomeFolderTakesIt) {
    ASSERT_TRUE(StartProgram());
    ASSERT_TRUE(Type("ctrl+s"));
    EXPECT_TRUE(Eventually([&] {
        return Output("program") == "wavecycle: saved " + Home() + "/Wavecycle 14-3-2025.png\n";
    })) << Output("program");
    const auto saved = ReadPngFile(Home() + "/Wavecycle 14-3-2025.png");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->width, 480);
}

}  // namespace
}  // namespace e2e
