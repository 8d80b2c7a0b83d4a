// The chart screen: the layout for each set of shown charts, the curves against the model,
// where the columns end, and a failing GetBuffer.
#include <algorithm>
#include <array>
#include <vector>

#include "app_fixture.h"
#include "model/biorhythm.h"
#include "model/calendar.h"

namespace app_test {
namespace {

using ChartScreenTest = AppTest;
using gfx::testing::CallCount;
using gfx::testing::ForceNext;
using gfx::testing::Operation;

struct LayoutCase {
    const char* name;
    std::array<LONG, 3> shown;   // Shown of entries 1 to 3
    std::array<LONG, 3> stripY;  // top row of each person's strip
    int charts;                  // GetBuffer calls in the frame
    int firstBackgroundRow;      // below the last strip, -1 when the strips reach row 300
};

TEST_F(ChartScreenTest, StripsChartsAndRowRectanglesForEachSetOfShownCharts) {
    const LayoutCase cases[] = {
        {"none shown", {0, 0, 0}, {0, 15, 30}, 0, 45},
        {"master only", {1, 0, 0}, {255, 270, 285}, 1, -1},
        {"slave 2 only", {0, 0, 1}, {0, 15, 285}, 1, -1},
        {"master and slave 1", {1, 1, 0}, {127, 269, 284}, 2, 299},
        {"all three", {1, 1, 1}, {85, 185, 285}, 3, -1},
        {"values other than 1 hide", {2, -1, 0}, {0, 15, 30}, 0, 45},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = LoadedApp();
        std::copy(c.shown.begin(), c.shown.end(), app->Shown + 1);
        gfx::testing::ClearFaults();
        ASSERT_EQ(Draw(*app), S_OK);
        EXPECT_EQ(CallCount(Operation::GetBuffer), c.charts);
        const RECT chartDate = app->DateRowRect[0];
        EXPECT_EQ((std::array{chartDate.left, chartDate.top, chartDate.right, chartDate.bottom}),
                  (std::array<LONG, 4>{20, 300, 240, 320}));
        for (int p = 1; p <= 3; ++p) {
            const LONG y = c.stripY[p - 1];
            const RECT row = app->DateRowRect[p];
            const RECT toggle = app->ToggleRect[p - 1];
            EXPECT_EQ((std::array{row.left, row.top, row.right, row.bottom}),
                      (std::array<LONG, 4>{20, y, 240, y + 15}))
                << "person " << p;
            EXPECT_EQ((std::array{toggle.left, toggle.top, toggle.right, toggle.bottom}),
                      (std::array<LONG, 4>{0, y, 20, y + 15}))
                << "person " << p;
            // Between the toggle icon and the label: the strip's own colour, top to bottom.
            EXPECT_EQ(Pixel(17, y), kRowStrip565) << "person " << p;
            EXPECT_EQ(Pixel(17, y + 14), kRowStrip565) << "person " << p;
            // The toggle icon, an opaque square: the minus of a shown chart, else the plus.
            const RECT& icon = app->Shown[p] == 1 ? app->MinusIconSrcRect : app->PlusIconSrcRect;
            for (int dy = 0; dy < 11; ++dy) {
                for (int dx = 0; dx < 11; ++dx) {
                    ASSERT_EQ(Pixel(4 + dx, y + 2 + dy),
                              PixelAt(app->IconSurface, icon.left + dx, icon.top + dy))
                        << "person " << p << " at " << dx << "," << dy;
                }
            }
        }
        if (c.firstBackgroundRow >= 0) {
            EXPECT_EQ(Pixel(17, c.firstBackgroundRow), 0x0000) << "the black chart area";
        }
    }
}

// The pixels of chart column j as drawn: grid dots, middle line and the three curves from the
// model, in that order, over the day-marker column or the black background.
std::vector<WORD> ExpectedColumn(const TestApp& app, int person, LONG top, LONG bottom,
                                 std::int64_t j) {
    std::vector<WORD> column(320, 0x0000);
    const std::int64_t x = 15 + j;
    if (x >= 7 * app.Day[0] + 8 && x < 7 * app.Day[0] + 15) {
        std::fill(column.begin() + top, column.begin() + bottom, kDayMarker565);
    }
    if (j % 7 == 0) {
        for (LONG y = top; y < bottom; y += 2) {
            column[y] = kGridDot;
        }
    }
    const LONG half = (bottom - top) / 2;
    const LONG mid = top + half;
    column[mid] = kMiddleLine;
    const std::int64_t lived = DaysLived(app.Day[0], app.Month[0], app.Year[0], app.Day[person],
                                         app.Month[person], app.Year[person]);
    const Cycle cycles[3] = {Cycle::Physical, Cycle::Emotional, Cycle::Mental};
    const WORD colors[3] = {kPhysical, kEmotional, kMental};
    for (int c = 0; c < 3; ++c) {
        const std::int64_t start = CycleStartDay(app.Day[0], lived, cycles[c]);
        const std::int64_t row = CurveRow(j, start, cycles[c], mid, half);
        const std::int64_t previous = j == 0 ? row : CurveRow(j - 1, start, cycles[c], mid, half);
        for (std::int64_t y = std::min(row, previous); y <= std::max(row, previous); ++y) {
            column[y] = colors[c];
        }
    }
    return column;
}

TEST_F(ChartScreenTest, CurvesAndGridAgreeWithTheModelColumnByColumn) {
    struct Case {
        const char* name;
        int persons;  // 1: master only, 3: all three shown
        int person;   // whose chart is probed
        LONG top, bottom;
    };
    for (const Case& c :
         {Case{"master alone", 1, 1, 0, 255}, Case{"slave 1 of three", 3, 2, 100, 185},
          Case{"slave 2 of three", 3, 3, 200, 285}}) {
        SCOPED_TRACE(c.name);
        auto app = LoadedApp();
        app->SetEntry(0, 12, 3, 2001);
        app->SetEntry(1, 2, 9, 1968);
        app->SetEntry(2, 29, 2, 1980);
        app->SetEntry(3, 20, 5, 2001);  // born after the chart date
        app->Shown[2] = app->Shown[3] = c.persons == 3 ? 1 : 0;
        ASSERT_EQ(Draw(*app), S_OK);
        // First column, grid columns, the chart day's marker (x 92 to 98), the last column.
        for (std::int64_t j : {0, 1, 2, 6, 7, 8, 35, 77, 78, 80, 83, 150, 216, 217}) {
            const std::vector<WORD> expected = ExpectedColumn(*app, c.person, c.top, c.bottom, j);
            // The bottom text line of a slave's chart holds its average compatibility.
            const LONG end = c.person == 1 ? c.bottom : c.bottom - 15;
            for (LONG y = c.top; y < end; ++y) {
                ASSERT_EQ(Pixel(static_cast<int>(15 + j), y), expected[y])
                    << "column " << j << " row " << y;
            }
        }
    }
}

TEST_F(ChartScreenTest, ColumnsEndWithTheChartMonth) {
    struct Case {
        LONG month, year;
        int lastX;  // the last grid column
    };
    for (const Case& c : {Case{7, 1975, 232}, Case{6, 1975, 225}, Case{2, 2003, 211},
                          Case{2, 2004, 218}, Case{2, 2000, 218}, Case{2, 1900, 211}}) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.year));
        auto app = LoadedApp();
        app->SetEntry(0, 1, c.month, c.year);
        ASSERT_EQ(Draw(*app), S_OK);
        int dots = 0;
        for (int y = 0; y < 255; y += 2) {
            dots += Pixel(c.lastX, y) == kGridDot ? 1 : 0;
        }
        EXPECT_GT(dots, 100) << "the last grid column, where no curve covers it";
        EXPECT_NE(Pixel(c.lastX, 127), 0x0000) << "the middle line or a curve";
        for (int x = c.lastX + 1; x < 240; ++x) {
            for (int y = 0; y < 255; ++y) {
                ASSERT_EQ(Pixel(x, y), 0x0000) << x << "," << y;
            }
        }
    }
}

TEST_F(ChartScreenTest, ADayPastTheMonthsEndIsMarkedRightOfTheLastColumn) {
    auto app = LoadedApp();
    app->SetEntry(0, 31, 6, 1975);  // June has 30 days
    ASSERT_EQ(Draw(*app), S_OK);
    EXPECT_EQ(Pixel(225, 0), kGridDot) << "the grid over the marker";
    for (int x = 226; x <= 231; ++x) {
        EXPECT_EQ(Pixel(x, 1), kDayMarker565) << x;
        EXPECT_EQ(Pixel(x, 254), kDayMarker565) << x;
    }
    EXPECT_EQ(Pixel(232, 1), 0x0000);
}

TEST_F(ChartScreenTest, AFailingGetBufferEndsTheFrameWhereItFailed) {
    auto app = LoadedApp();
    app->Shown[2] = app->Shown[3] = 1;
    app->EditIndex = 1;
    ForceNext(Operation::GetBuffer, static_cast<HRESULT>(0xC8660090u));
    EXPECT_EQ(Draw(*app), static_cast<HRESULT>(0xC8660090u));
    for (int p = 1; p <= 3; ++p) {
        const RECT& r = app->DateRowRect[p];
        EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) << p;
    }
    EXPECT_TRUE(app->DayCellRect[0].right == 0) << "no picker drawn";
    // The lock was released: a tap goes through.
    app->OnPenDown(10, 310);
    EXPECT_TRUE(app->ExitPending.load());
}

}  // namespace
}  // namespace app_test
