// "slave 1" edited through the date picker, its chart switched on and a chart day tapped: each
// change shows at the next frames, and the exit icon saves exactly the new values.
#include <ctime>

#include "chart_layout.h"
#include "program_test.h"
#include "registry_text.h"

namespace e2e {
namespace {

struct Date {
    int day, month, year;
    bool operator==(const Date&) const = default;
};

Date Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

std::string Text(const Date& d) {
    return std::to_string(d.day) + "/" + std::to_string(d.month) + "/" + std::to_string(d.year);
}

int MonthBefore(int month) {
    return month <= 1 ? 12 : month - 1;
}

int MonthAfter(int month) {
    return month >= 12 ? 1 : month + 1;
}

using PickerEdit = ProgramTest;

TEST_F(PickerEdit, SlaveOneThroughThePickerItsChartAndAChartDay) {
    ASSERT_TRUE(StartProgram());
    Picture last;
    Picture before;

    // The row opens the picker on slave 1's date, 26 July 1975.
    ASSERT_TRUE(TapUntil(
        100, 277, [](const Picture& p) { return PickerOpen(p); }, &last))
        << last.Describe(kPanel);
    EXPECT_EQ(RingCell(last), DayCell(26, 7, 1975));

    // NOW: today's date; should midnight pass meanwhile, the tap is made again.
    Date date = Today();
    for (int attempt = 0;; ++attempt) {
        before = last;
        const Date asked = Today();
        const bool shown = TapUntil(
            kNowX, kButtonY,
            [&](const Picture& p) {
                return PickerOpen(p) && RingCell(p) == DayCell(asked.day, asked.month, asked.year);
            },
            &last);
        date = asked;
        if (shown || Today() == asked || attempt == 1) {
            ASSERT_TRUE(shown) << "NOW did not show " << Text(asked) << "; ring in cell "
                               << RingCell(last);
            break;
        }
    }

    // A day cell, then the month back twice and forward once, the year forward once and back
    // twice: each shows its ring where that date's day stands, under a changed title.
    struct Step {
        const char* what;
        int x, y;
        Area title;  // empty: the title stays
        void (*change)(Date&);
    };
    const int cell15 = DayCell(15, date.month, date.year);
    const Step steps[] = {
        {"day 15", CellX(cell15), CellY(cell15), {}, [](Date& d) { d.day = 15; }},
        {"month back", kMonthPrevX, kArrowY, kMonthTitle,
         [](Date& d) { d.month = MonthBefore(d.month); }},
        {"month back", kMonthPrevX, kArrowY, kMonthTitle,
         [](Date& d) { d.month = MonthBefore(d.month); }},
        {"month forward", kMonthNextX, kArrowY, kMonthTitle,
         [](Date& d) { d.month = MonthAfter(d.month); }},
        {"year forward", kYearNextX, kArrowY, kYearTitle, [](Date& d) { ++d.year; }},
        {"year back", kYearPrevX, kArrowY, kYearTitle, [](Date& d) { --d.year; }},
        {"year back", kYearPrevX, kArrowY, kYearTitle, [](Date& d) { --d.year; }},
    };
    for (const Step& step : steps) {
        step.change(date);
        before = last;
        const int cell = DayCell(date.day, date.month, date.year);
        EXPECT_TRUE(TapUntil(
            step.x, step.y,
            [&](const Picture& p) {
                return PickerOpen(p) && RingCell(p) == cell &&
                       (step.title.right == 0 || !p.SameIn(before, step.title));
            },
            &last))
            << step.what << " to " << Text(date) << ": ring in cell " << RingCell(last)
            << ", expected " << cell;
    }

    // OK closes it; the chart screen is as before, slave 1 still hidden.
    ASSERT_TRUE(TapUntil(
        kOkX, kButtonY, [](const Picture& p) { return PickerClosed(p); }, &last))
        << last.Describe(kPanel);
    EXPECT_TRUE(StripsAt(last, LayoutFor(true, false, false)));

    // Slave 1's toggle: two charts share the area, both marking day 26.
    const ChartLayout both = LayoutFor(true, true, false);
    EXPECT_TRUE(TapUntil(
        10, 277, [&](const Picture& p) { return StripsAt(p, both) && MarksDay(p, both, 26); },
        &last))
        << last.Describe({0, 120, 4, 300});

    // A tap in the charts moves the chart date to day 10.
    EXPECT_TRUE(TapUntil(
        ChartDayX(10), 50,
        [&](const Picture& p) { return StripsAt(p, both) && MarksDay(p, both, 10); }, &last))
        << last.Describe({MarkerX(10), 0, MarkerX(10) + 1, 127});

    ASSERT_TRUE(Tap(kExitX, kExitY));
    int status = 0;
    ASSERT_TRUE(WaitForExit(&status));
    EXPECT_TRUE(ExitedWithZero(status)) << DescribeStatus(status);
    auto want = FirstStartValues();
    want["Day_0"] = "10/7/1975";
    want["Day_2"] = Text(date);
    want["disp_2"] = "1";
    EXPECT_EQ(KeyValues(ReadConfig()), want) << ReadConfig();
}

}  // namespace
}  // namespace e2e
