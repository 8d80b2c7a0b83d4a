// Taps and the date sets they leave, each sequence drawn frame by frame as the program does.
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "app_fixture.h"

namespace app_test {
namespace {

using PenInputTest = AppTest;

struct TapCase {
    const char* name;
    std::function<void(TestApp&)> arrange;
    std::vector<POINT> taps;
    std::string expected;
};

void Defaults(TestApp&) {}

// With "master" shown: rows at 255 (master), 270 (slave 1), 285 (slave 2), 300 (chart date).
constexpr POINT kChartDateRow{100, 310};
constexpr POINT kMasterRow{100, 262};
constexpr POINT kSlave1Row{100, 277};
constexpr POINT kSlave2Row{100, 292};
constexpr POINT kSlave1Toggle{10, 277};
constexpr POINT kSlave2Toggle{10, 292};
constexpr POINT kMonthBack{28, 50};
constexpr POINT kMonthForward{140, 50};
constexpr POINT kYearBack{155, 50};
constexpr POINT kYearForward{210, 50};
constexpr POINT kOk{190, 250};
constexpr POINT kNow{40, 250};
constexpr POINT kExit{10, 310};

const std::string kUntouched = "26/7/1975:1 26/7/1975:1 26/7/1975:0 26/7/1975:0 ";
const std::string kOthers = kUntouched.substr(12);  // the persons, untouched

TEST_F(PenInputTest, TapSequencesAndTheDateSetsTheyLeave) {
    const SYSTEMTIME leapDay{2024, 2, 4, 29, 10, 30, 0, 0};
    platform::testing::FixLocalTime(&leapDay);
    // clang-format off
    const TapCase cases[] = {
        // The chart: x 9 to 21 is day 1, then 7 pixels a day up to day 31 at x 225 to 231.
        {"x 8 is no day", Defaults, {{8, 100}}, kUntouched + "e-1"},
        {"x 9 is day 1", Defaults, {{9, 100}}, "1/7/1975:1 " + kUntouched.substr(12) + "e-1"},
        {"x 10 is day 1", Defaults, {{10, 100}}, "1/7/1975:1 " + kOthers + "e-1"},
        {"x 22 is day 2", Defaults, {{22, 100}}, "2/7/1975:1 " + kOthers + "e-1"},
        {"x 231 is day 31 in July", Defaults, {{231, 100}},
         "31/7/1975:1 " + kOthers + "e-1"},
        {"x 231 is nothing in June", [](TestApp& a) { a.Month[0] = 6; }, {{231, 100}},
         "26/6/1975:1 " + kOthers + "e-1"},
        {"x 232 is nothing", Defaults, {{232, 100}}, kUntouched + "e-1"},
        {"day 29 of a leap February", [](TestApp& a) { a.SetEntry(0, 1, 2, 2004); }, {{211, 100}},
         "29/2/2004:1 " + kOthers + "e-1"},
        {"no day 29 in February 2003", [](TestApp& a) { a.SetEntry(0, 1, 2, 2003); }, {{211, 100}},
         "1/2/2003:1 " + kOthers + "e-1"},
        {"a month outside the year has no days", [](TestApp& a) { a.Month[0] = 13; }, {{50, 100}},
         "26/13/1975:1 " + kOthers + "e-1"},
        // Rows and toggles.
        {"chart date row", Defaults, {kChartDateRow}, kUntouched + "e0"},
        {"master row", Defaults, {kMasterRow}, kUntouched + "e1"},
        {"slave 2 row", Defaults, {kSlave2Row}, kUntouched + "e3"},
        {"toggle on and off", Defaults, {kSlave1Toggle}, "26/7/1975:1 26/7/1975:1 26/7/1975:1 26/7/1975:0 e-1"},
        {"toggle on a 5 gives 0", [](TestApp& a) { a.Shown[3] = 5; }, {kSlave2Toggle}, kUntouched + "e-1"},
        // The picker on slave 1: July 1975 starts on a Tuesday, day 15 at col 2, row 2.
        {"day cell", Defaults, {kSlave1Row, {90, 160}},
         "26/7/1975:1 26/7/1975:1 15/7/1975:0 26/7/1975:0 e2"},
        {"month back and forward keep the day", Defaults, {kSlave1Row, kMonthBack, kMonthBack, kMonthForward},
         "26/7/1975:1 26/7/1975:1 26/6/1975:0 26/7/1975:0 e2"},
        {"year back and forward", Defaults, {kSlave1Row, kYearForward, kYearForward, kYearBack},
         "26/7/1975:1 26/7/1975:1 26/7/1976:0 26/7/1975:0 e2"},
        {"OK closes", Defaults, {kSlave1Row, kYearForward, kOk}, "26/7/1975:1 26/7/1975:1 26/7/1976:0 26/7/1975:0 e-1"},
        {"NOW takes today and leaves the picker open", [](TestApp& a) { a.Shown[2] = 3; }, {kSlave1Row, kNow},
         "26/7/1975:1 26/7/1975:1 29/2/2024:3 26/7/1975:0 e2"},
        {"month 1 back is 12, year kept", [](TestApp& a) { a.Month[1] = 1; }, {kMasterRow, kMonthBack},
         "26/7/1975:1 26/12/1975:1 26/7/1975:0 26/7/1975:0 e1"},
        {"month 12 forward is 1, year kept", [](TestApp& a) { a.Month[1] = 12; }, {kMasterRow, kMonthForward},
         "26/7/1975:1 26/1/1975:1 26/7/1975:0 26/7/1975:0 e1"},
        {"31 January forward is 31 February", [](TestApp& a) { a.SetEntry(1, 31, 1, 1999); },
         {kMasterRow, kMonthForward}, "26/7/1975:1 31/2/1999:1 26/7/1975:0 26/7/1975:0 e1"},
        {"stored months outside the year", [](TestApp& a) { a.Month[1] = 0; a.Month[2] = 20; a.Month[3] = 13; },
         {kMasterRow, kMonthBack, kOk, kSlave1Row, kMonthBack, kOk, kSlave2Row, kMonthForward, kOk},
         "26/7/1975:1 26/12/1975:1 26/19/1975:0 26/1/1975:0 e-1"},
        {"month -3 forward is -2", [](TestApp& a) { a.Month[0] = -3; }, {kChartDateRow, kMonthForward},
         "26/-2/1975:1 " + kOthers + "e0"},
        {"year back at 0 stays 0", [](TestApp& a) { a.Year[1] = 0; }, {kMasterRow, kYearBack},
         "26/7/1975:1 26/7/0:1 26/7/1975:0 26/7/1975:0 e1"},
        {"year forward stops at the largest year", [](TestApp& a) { a.Year[1] = INT_MAX; }, {kMasterRow, kYearForward},
         "26/7/1975:1 26/7/2147483647:1 26/7/1975:0 26/7/1975:0 e1"},
        {"year back from the smallest is 0", [](TestApp& a) { a.Year[1] = INT_MIN; }, {kMasterRow, kYearBack},
         "26/7/1975:1 26/7/0:1 26/7/1975:0 26/7/1975:0 e1"},
        // While the picker is open, the rows, toggles and chart do nothing.
        {"picker open ignores rows, toggles and chart", Defaults,
         {kMasterRow, {235, 277}, {235, 292}, kSlave1Toggle, {5, 10}, {235, 10}},
         "26/7/1975:1 26/7/1975:1 26/7/1975:0 26/7/1975:0 e1"},
        // June 1975 has 30 days from a Sunday: July's day 31 cell (col 4, row 4) is stale.
        {"a stale cell of a longer month", Defaults, {kMasterRow, kMonthBack, {150, 220}},
         "26/7/1975:1 26/6/1975:1 26/7/1975:0 26/7/1975:0 e1"},
        // Leap February in the picker: 1 February 2004 is a Sunday, day 29 at col 0, row 4.
        {"picker day 29 of February 2004", [](TestApp& a) { a.SetEntry(1, 1, 2, 2004); }, {kMasterRow, {30, 220}},
         "26/7/1975:1 29/2/2004:1 26/7/1975:0 26/7/1975:0 e1"},
        // 1 February 2003 is a Saturday: a 29th would stand at col 6, row 4.
        {"no picker day 29 in February 2003", [](TestApp& a) { a.SetEntry(1, 1, 2, 2003); }, {kMasterRow, {210, 220}},
         "26/7/1975:1 1/2/2003:1 26/7/1975:0 26/7/1975:0 e1"},
        // After the exit icon nothing changes.
        {"exit, then taps", Defaults, {kExit, kMasterRow, {100, 100}, kSlave1Toggle}, kUntouched + "e-1"},
    };
    // clang-format on
    for (const TapCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = LoadedApp();
        c.arrange(*app);
        ASSERT_EQ(Draw(*app), S_OK);
        for (POINT p : c.taps) {
            TapAndDraw(*app, p.x, p.y);
        }
        EXPECT_EQ(Summary(*app), c.expected);
    }
}

TEST_F(PenInputTest, TapsBeforeTheFirstFrameFindNoRowsOrToggles) {
    auto app = LoadedApp();
    app->OnPenDown(kSlave1Row.x, kSlave1Row.y);  // a chart tap: (100 - 15) / 7 + 1 = 13
    EXPECT_EQ(Summary(*app), "13/7/1975:1 " + kOthers + "e-1");
    app->OnPenDown(kSlave1Toggle.x, kSlave1Toggle.y);  // (10 - 15) / 7 truncates to 0: day 1
    EXPECT_EQ(Summary(*app), "1/7/1975:1 " + kOthers + "e-1");
    app->OnPenDown(kChartDateRow.x, kChartDateRow.y);  // y 300 and below: nothing
    EXPECT_EQ(app->EditIndex, -1);
    app->OnPenDown(kExit.x, kExit.y);
    EXPECT_TRUE(app->ExitPending.load());
}

}  // namespace
}  // namespace app_test
