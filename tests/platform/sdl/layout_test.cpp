// Where the picture lies in the desktop window and which device point a click is: pure
// arithmetic, checked without a display.
#include "platform/host/sdl/layout.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

namespace host {
std::ostream& operator<<(std::ostream& out, const Layout& l) {
    return out << "x" << l.factor << " at (" << l.left << ", " << l.top << ")";
}
std::ostream& operator<<(std::ostream& out, const DevicePoint& p) {
    return out << "(" << p.x << ", " << p.y << (p.inside ? ") inside" : ") outside");
}
}  // namespace host

namespace {

TEST(SdlHostScale, FitsTheUsableAreaLessTheTitleBar) {
    struct Case {
        int width;
        int height;
        int scale;
    };
    const Case cases[] = {
        {1024, 768, 2},   // Xvfb's default screen
        {1920, 1040, 3},  // 1080 lines less a 40-pixel panel
        {3840, 2160, 6},  // 2160 lines
        {3840, 2120, 6},  // and with a panel
        {720, 1024, 3},   // exactly three times the picture plus the title bar
        {719, 1024, 2},   // one column short
        {720, 1023, 2},   // one line short
        {1366, 384, 1},   // one picture and a title bar
        {7680, 4320, 8},  // a factor above 8 is never taken
        {200, 300, 1},    // smaller than the picture: still the smallest factor
        {0, 0, 1},        // nothing measured
        {-240, -320, 1}, {INT_MAX, INT_MIN, 1}, {INT_MAX, INT_MAX, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::FitScale(c.width, c.height), c.scale) << c.width << " x " << c.height;
    }
}

TEST(SdlHostLayout, CentresTheLargestWholeFactor) {
    struct Case {
        int width;
        int height;
        host::Layout layout;
    };
    const Case cases[] = {
        {240, 320, {1, 0, 0}},
        {480, 640, {2, 0, 0}},
        {500, 700, {2, 10, 30}},     // bars on all sides
        {1000, 640, {2, 260, 0}},    // the height decides
        {479, 1000, {1, 119, 340}},  // one column short of factor 2
        {239, 320, {1, 0, 0}},       // a column short: half a pixel of margin rounds to none
        {100, 100, {1, -70, -110}},  // smaller than the picture: it hangs over every edge
        {0, 0, {1, -120, -160}},
        {INT_MAX, INT_MAX, {6710886, 268435503, 63}},
        {INT_MIN, INT_MIN, {1, -1073741944, -1073741984}},  // the margin must not wrap
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::FitLayout(c.width, c.height), c.layout) << c.width << " x " << c.height;
    }
}

TEST(SdlHostLayout, MapsWindowPointsToTheDevicePointUnderThem) {
    struct Case {
        int x, y;
        int windowWidth, windowHeight;
        int pixelWidth, pixelHeight;
        host::DevicePoint point;
    };
    const Case cases[] = {
        // Factor 1, no bars: the corners and just past them.
        {0, 0, 240, 320, 240, 320, {0, 0, true}},
        {239, 319, 240, 320, 240, 320, {239, 319, true}},
        {240, 0, 240, 320, 240, 320, {239, 0, false}},
        {-1, -1, 240, 320, 240, 320, {0, 0, false}},
        // Factor 2 with bars of 10 and 30: every device pixel is two window pixels wide.
        {10, 30, 500, 700, 500, 700, {0, 0, true}},
        {9, 30, 500, 700, 500, 700, {0, 0, false}},
        {11, 31, 500, 700, 500, 700, {0, 0, true}},
        {12, 32, 500, 700, 500, 700, {1, 1, true}},
        {489, 669, 500, 700, 500, 700, {239, 319, true}},
        {490, 669, 500, 700, 500, 700, {239, 319, false}},
        // Bars at the sides only.
        {259, 100, 1000, 640, 1000, 640, {0, 50, false}},
        {260, 100, 1000, 640, 1000, 640, {0, 50, true}},
        {739, 639, 1000, 640, 1000, 640, {239, 319, true}},
        {740, 0, 1000, 640, 1000, 640, {239, 0, false}},
        // A high-density display: window units are two pixels each, the picture is at factor 2.
        {120, 160, 240, 320, 480, 640, {120, 160, true}},
        {239, 319, 240, 320, 480, 640, {239, 319, true}},
        // Far outside: the nearest device point, without overflow.
        {INT_MAX, INT_MIN, 240, 320, 240, 320, {239, 0, false}},
        {INT_MIN, INT_MAX, 240, 320, 480, 640, {0, 319, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            host::MapToDevice(c.x, c.y, c.windowWidth, c.windowHeight, c.pixelWidth, c.pixelHeight),
            c.point)
            << "(" << c.x << ", " << c.y << ") in " << c.windowWidth << " x " << c.windowHeight
            << ", " << c.pixelWidth << " x " << c.pixelHeight << " pixels";
    }
}

}  // namespace
