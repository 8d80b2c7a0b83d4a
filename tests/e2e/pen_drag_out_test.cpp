// A press on a control, dragged out of the window and released there: the press acts as a tap
// does, the release reaches the program although the window no longer has the pointer (the
// next press is taken), and the run saves as after two taps.
#include "chart_layout.h"
#include "program_test.h"
#include "registry_text.h"

namespace e2e {
namespace {

using PenDragOut = ProgramTest;

// Slave 1's toggle, as a device point.
constexpr int kToggleX = 10, kToggleY = 277;

TEST_F(PenDragOut, AReleaseOutsideTheWindowEndsThePress) {
    ASSERT_TRUE(StartProgram());
    const ChartLayout master = LayoutFor(true, false, false);
    const ChartLayout both = LayoutFor(true, true, false);
    Picture last;
    ASSERT_TRUE(Shot(&last));
    const Placement place = last.Place();
    int width = 0;
    int height = 0;
    ASSERT_TRUE(Client().Size(Window(), &width, &height));
    const std::string window = "--window " + std::to_string(Window()) + " ";

    // The press alone switches the chart on; the pointer is then dragged well right of the
    // window (the screen is wider) and let go there.
    ASSERT_TRUE(xtest::Xdotool("mousemove " + window + std::to_string(place.WindowX(kToggleX)) +
                               " " + std::to_string(place.WindowY(kToggleY)) + " mousedown 1"));
    EXPECT_TRUE(WaitForPicture([&](const Picture& p) { return StripsAt(p, both); }, &last))
        << last.Describe({0, 120, 4, 300});
    ASSERT_TRUE(xtest::Xdotool("mousemove " + window + std::to_string(width + 200) + " " +
                               std::to_string(height / 2) + " mouseup 1"));

    // Had the pen stayed down, this press would not be the pen's and the chart would stay.
    EXPECT_TRUE(TapUntil(
        kToggleX, kToggleY, [&](const Picture& p) { return StripsAt(p, master); }, &last))
        << last.Describe({0, 120, 4, 300});

    ASSERT_TRUE(Tap(kExitX, kExitY));
    int status = 0;
    ASSERT_TRUE(WaitForExit(&status));
    EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status);
    EXPECT_EQ(KeyValues(ReadConfig()), FirstStartValues()) << ReadConfig();
}

}  // namespace
}  // namespace e2e
