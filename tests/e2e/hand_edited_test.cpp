// A registry file edited by hand: other keys, comments, a leap day, a month of 20 and a line
// the program cannot read. It loads and draws, and after a change only that value differs.
#include "chart_layout.h"
#include "program_test.h"
#include "registry_text.h"

namespace e2e {
namespace {

constexpr const char* kHandEdited =
    "REGEDIT4\n"
    "; my dates, kept by hand\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Other\\Program]\n"
    "\"Day_0\"=\"1/1/2000\"\n"
    "\n"
    "[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n"
    "; the chart date on a leap day\n"
    "\"Day_0\"=\"29/2/1980\"\n"
    "\"disp_0\"=\"1\"\n"
    "\"Day_1\"=\"12/20/1970\"\n"
    "\"disp_1\"=\"1\"\n"
    "\"Colour\"=\"dark \\\"blue\\\"\"\n"
    "this line is no registry line at all\n"
    "\"Day_2\"=\"31/2/2003\"\n"
    "\"disp_2\"=\"1\"\n"
    "\"Day_3\"=\"26/7/1975\"\n"
    "\"disp_3\"=\"0\"\n";

using HandEdited = ProgramTest;

TEST_F(HandEdited, LoadsDrawsAndKeepsEverythingButTheValueThatChanged) {
    WriteConfig(kHandEdited);
    ASSERT_TRUE(StartProgram());
    // master (month 20) and slave 1 (31 February) shown, February 1980 with day 29 marked.
    const ChartLayout both = LayoutFor(true, true, false);
    Picture last;
    EXPECT_TRUE(WaitForPicture(
        [&](const Picture& p) { return StripsAt(p, both) && MarksDay(p, both, 29); }, &last))
        << last.Describe({MarkerX(29), 0, MarkerX(29) + 1, 127}) << "; "
        << last.Describe({0, 120, 4, 300});

    EXPECT_TRUE(TapUntil(
        ChartDayX(5), 200,
        [&](const Picture& p) { return StripsAt(p, both) && MarksDay(p, both, 5); }, &last))
        << last.Describe({MarkerX(5), 0, MarkerX(5) + 1, 127});
    ASSERT_TRUE(Tap(kExitX, kExitY));
    int status = 0;
    ASSERT_TRUE(WaitForExit(&status));
    EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status);

    std::string want = kHandEdited;
    const std::string leapDay = "\"Day_0\"=\"29/2/1980\"";
    want.replace(want.find(leapDay), leapDay.size(), "\"Day_0\"=\"5/2/1980\"");
    EXPECT_EQ(ReadConfig(), want);
}

}  // namespace
}  // namespace e2e
