// Keys typed into the real window: Right and Page Up move the chart date on screen, Escape
// closes the picker, and Ctrl+Q ends the program with the new date saved.
#include "chart_layout.h"
#include "program_test.h"
#include "registry_text.h"

namespace e2e {
namespace {

class Keys : public ProgramTest {
  protected:
    // xdotool key names, typed with the program's window focused.
    bool Type(const std::string& keys) {
        const bool typed =
            xtest::Xdotool("windowfocus " + std::to_string(Window()) + " key " + keys);
        EXPECT_TRUE(typed) << "xdotool could not type " << keys;
        return typed;
    }
};

// The chart's grid has a column of dots after every day of the month, and none further.
bool GridOfDays(const Picture& p, int days) {
    return p.ColumnShare(15 + 7 * days, 0, 255, kGridDot) > 0 &&
           p.ColumnShare(15 + 7 * (days + 1), 0, 255, kGridDot) == 0;
}

TEST_F(Keys, RightAndPageUpMoveTheChartDateAndCtrlQSavesIt) {
    ASSERT_TRUE(StartProgram());
    const ChartLayout master = LayoutFor(true, false, false);
    Picture last;

    ASSERT_TRUE(Type("Right"));
    EXPECT_TRUE(WaitForPicture(
        [&](const Picture& p) { return MarksDay(p, master, 27) && GridOfDays(p, 31); }, &last))
        << "27 July: " << last.Describe({MarkerX(27), 0, MarkerX(27) + 1, 255});

    ASSERT_TRUE(Type("Prior"));
    EXPECT_TRUE(WaitForPicture(
        [&](const Picture& p) { return MarksDay(p, master, 27) && GridOfDays(p, 30); }, &last))
        << "27 June: " << last.Describe({15 + 7 * 30, 0, 15 + 7 * 31 + 1, 255});

    ASSERT_TRUE(TapUntil(
        100, 310, [](const Picture& p) { return PickerOpen(p); }, &last))
        << last.Describe(kPanel);
    ASSERT_TRUE(Type("Escape"));
    EXPECT_TRUE(WaitForPicture(
        [&](const Picture& p) { return PickerClosed(p) && MarksDay(p, master, 27); }, &last))
        << last.Describe(kPanel);

    ASSERT_TRUE(Type("ctrl+q"));
    int status = 0;
    ASSERT_TRUE(WaitForExit(&status));
    EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status);
    auto want = FirstStartValues();
    want["Day_0"] = "27/6/1975";
    EXPECT_EQ(KeyValues(ReadConfig()), want) << ReadConfig();
}

}  // namespace
}  // namespace e2e
