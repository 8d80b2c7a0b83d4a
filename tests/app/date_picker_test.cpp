// The date picker: where each day of a month stands, the ring over its number, and months the
// picker has no days for.
#include <array>
#include <vector>

#include "app_fixture.h"

namespace app_test {
namespace {

using DatePickerTest = AppTest;

// Each case lists only the days where the layout turns: the first of the month, the ends of weeks
// and the days that wrap.
struct GridCase {
    const char* name;
    LONG month, year;
    // Also the zero-based index of the first cell that must stay empty: with 28 days, indexes 28
    // to 30 are checked.
    int days;                                   // cells stored
    std::vector<std::array<int, 3>> positions;  // day, col, row
};

// A day's slot is the weekday of the 1st (Sunday is 0) plus day minus 1; the column is slot % 7
// and the row slot / 7, with row 5 folded back to 0. In January 2000 day 30 has slot 6 + 29 = 35,
// so column 0, row 0. Nothing collides, because a month that long leaves the start of the first
// row free.
TEST_F(DatePickerTest, DaysStandInWeeksFromSundayWithTheSixthWeekInTheFirstRow) {
    const GridCase cases[] = {
        {"31 days from a Saturday",
         1,
         2000,
         31,
         {{1, 6, 0}, {2, 0, 1}, {23, 0, 4}, {29, 6, 4}, {30, 0, 0}, {31, 1, 0}}},
        {"31 days from a Friday",
         1,
         1999,
         31,
         {{1, 5, 0}, {2, 6, 0}, {3, 0, 1}, {30, 6, 4}, {31, 0, 0}}},
        {"30 days from a Saturday", 4, 2000, 30, {{1, 6, 0}, {29, 6, 4}, {30, 0, 0}}},
        {"February from a Sunday", 2, 2015, 28, {{1, 0, 0}, {28, 6, 3}}},
        {"leap February", 2, 2004, 29, {{1, 0, 0}, {28, 6, 3}, {29, 0, 4}}},
        {"year 0", 3, 0, 31, {{1, 3, 0}}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = LoadedApp();
        app->SetEntry(3, 40, c.month, c.year);  // a day past every month: no ring
        app->EditIndex = 3;
        ASSERT_EQ(Draw(*app), S_OK);
        for (const auto& [day, col, row] : c.positions) {
            const RECT& r = app->DayCellRect[day - 1];
            EXPECT_EQ(
                (std::array{r.left, r.top, r.right, r.bottom}),
                (std::array<LONG, 4>{30 * col + 15, 30 * row + 85, 30 * col + 45, 30 * row + 115}))
                << "day " << day;
        }
        for (int d = c.days; d < 31; ++d) {
            EXPECT_EQ(app->DayCellRect[d].right, 0) << "no cell for day " << d + 1;
        }
    }
}

TEST_F(DatePickerTest, TheRingIsDrawnAfterItsNumberWhichStaysVisibleThroughIt) {
    // July 1975 starts on a Tuesday: day 17 stands at col 4, row 2; its ring at (136, 152).
    auto app = LoadedApp();
    app->EditIndex = 1;
    // Ringing day 16 first leaves the cell of day 17 plain, so its bare number can be recorded for
    // comparison.
    app->Day[1] = 16;
    ASSERT_EQ(Draw(*app), S_OK);
    std::vector<WORD> unringed;
    for (int y = 152; y < 166; ++y) {
        for (int x = 136; x < 161; ++x) {
            unringed.push_back(Pixel(x, y));
        }
    }
    app->Day[1] = 17;
    ASSERT_EQ(Draw(*app), S_OK);
    int numberPixelsSeen = 0;
    std::size_t i = 0;
    for (int y = 152; y < 166; ++y) {
        // The index advances for ring pixels too, keeping it in step with the row-by-row order of
        // the recording.
        for (int x = 136; x < 161; ++x, ++i) {
            const WORD marker = PixelAt(app->PickerSurface, 219 + (x - 136), y - 152);
            // A marker pixel of this value is not copied to the screen, so what was drawn before
            // must remain there.
            if (marker == 0xF81F) {
                ASSERT_EQ(Pixel(x, y), unringed[i]) << x << "," << y << ": inside the ring";
                numberPixelsSeen += unringed[i] != Pixel(136, 152 + 7) ? 1 : 0;
            } else {
                ASSERT_EQ(Pixel(x, y), marker) << x << "," << y << ": the ring";
            }
        }
    }
    EXPECT_GT(numberPixelsSeen, 10) << "the digits of 17 show through the ring";
}

TEST_F(DatePickerTest, AMonthOutsideTheYearHasNoNameNoDaysAndNoRing) {
    for (LONG month : {0, 13, 20, -3, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(month);
        auto app = LoadedApp();
        // Day 1 exists in every real month, so only the month can be the reason that no cell is
        // stored.
        app->SetEntry(2, 1, month, 1999);
        app->EditIndex = 2;
        ASSERT_EQ(Draw(*app), S_OK);
        for (const RECT& r : app->DayCellRect) {
            EXPECT_EQ(r.right, 0);
        }
        // The month name's place shows only the panel's dark red band.
        const WORD band = Pixel(40, 45);
        // Any letter of a month name crossing row 47 would break the single colour.
        for (int x = 40; x < 130; ++x) {
            ASSERT_EQ(Pixel(x, 47), band) << x;
        }
    }
}

TEST_F(DatePickerTest, TheChartScreenStaysVisibleAroundThePanel) {
    auto app = LoadedApp();
    ASSERT_EQ(Draw(*app), S_OK);
    std::vector<WORD> closed;
    for (int y = 0; y < 320; ++y) {
        closed.push_back(Pixel(5, y));
        closed.push_back(Pixel(232, y));
    }
    // Only the picker opens and no date changes, so both sampled columns must match the recording,
    // read back in the same left, right order.
    app->EditIndex = 0;
    ASSERT_EQ(Draw(*app), S_OK);
    std::size_t i = 0;
    for (int y = 0; y < 320; ++y) {
        EXPECT_EQ(Pixel(5, y), closed[i++]) << y;
        EXPECT_EQ(Pixel(232, y), closed[i++]) << y;
    }
    // Without this check the loop would also pass if the picker had never been drawn.
    EXPECT_NE(Pixel(5, 29), Pixel(12, 35)) << "the panel is there";
}

}  // namespace
}  // namespace app_test
