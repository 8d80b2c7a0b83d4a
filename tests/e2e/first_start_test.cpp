// The first start with no registry file: July 1975, day 26 marked, only "master" shown; the
// exit icon, also in a resized window, ends the program with 0 and leaves the eight first-start
// values.
#include <fstream>
#include <iterator>
#include <string>

#include "chart_layout.h"
#include "program_test.h"
#include "registry_text.h"

namespace e2e {
namespace {

using FirstStart = ProgramTest;

TEST_F(FirstStart, ShowsJulyWithMasterAndTheExitIconSavesTheDefaults) {
    ASSERT_TRUE(StartProgram());
    const ChartLayout onlyMaster = LayoutFor(true, false, false);
    Picture picture;
    EXPECT_TRUE(WaitForPicture(
        [&](const Picture& p) { return MarksDay(p, onlyMaster, 26) && StripsAt(p, onlyMaster); },
        &picture))
        << picture.Describe({MarkerX(26), 0, MarkerX(26) + 1, 255}) << "; "
        << picture.Describe({0, 250, 4, 300});
    // The probes tell a neighbouring day and another layout apart.
    EXPECT_FALSE(MarksDay(picture, onlyMaster, 25));
    EXPECT_FALSE(MarksDay(picture, onlyMaster, 27));
    EXPECT_FALSE(StripsAt(picture, LayoutFor(true, true, false)));
    // July has 31 days: a grid line starts day 31 and one ends it; nothing stands right of it.
    EXPECT_GT(picture.ColumnShare(15 + 7 * 30, 0, 255, kGridDot), 0.3);
    EXPECT_GT(picture.ColumnShare(15 + 7 * 31, 0, 255, kGridDot), 0.3);
    EXPECT_EQ(picture.Share({15 + 7 * 31 + 1, 0, 240, 255}, kGridDot), 0.0);
    EXPECT_TRUE(PickerClosed(picture));
    // Only headless snapshots use libpng; a window does not map it.
    std::ifstream maps("/proc/" + std::to_string(Program()->Pid()) + "/maps");
    const std::string mapped{std::istreambuf_iterator<char>(maps), {}};
    EXPECT_NE(mapped.find("libSDL2"), std::string::npos);
    EXPECT_EQ(mapped.find("libpng"), std::string::npos);

    // Resized, the picture keeps its factor between black bars, and taps still find the icon.
    ASSERT_TRUE(xtest::Xdotool("windowsize " + std::to_string(Window()) + " 620 700"));
    EXPECT_TRUE(WaitForPicture(
        [&](const Picture& p) {
            return p.Place().left == 70 && p.Place().top == 30 && MarksDay(p, onlyMaster, 26) &&
                   StripsAt(p, onlyMaster);
        },
        &picture))
        << "picture at (" << picture.Place().left << "," << picture.Place().top << "); "
        << picture.Describe({MarkerX(26), 0, MarkerX(26) + 1, 255});

    ASSERT_TRUE(Tap(kExitX, kExitY));
    int status = 0;
    ASSERT_TRUE(WaitForExit(&status));
    EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status);
    EXPECT_FALSE(Client().Exists(Window()));
    EXPECT_EQ(KeyValues(ReadConfig()), FirstStartValues()) << ReadConfig();
    EXPECT_TRUE(ReadConfig().starts_with("REGEDIT4\n")) << ReadConfig();
}

}  // namespace
}  // namespace e2e
