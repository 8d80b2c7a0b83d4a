// The stored texts and what they read as: each field that does not parse keeps its default.
#include <gtest/gtest.h>

#include <climits>

#include "settings/date_text.h"

namespace {

// A row whose text stops parsing early still lists three values: "15/6" expects 15 and 6 from the
// text and 1975 from the array the test filled beforehand.
struct DateCase {
    const char* text;
    LONG day, month, year;  // with the defaults 26, 7, 1975 where nothing was read
};

class DateTextTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTextTest, ReadsAsFormattedInput) {
    const DateCase& c = GetParam();
    // Filled before the call because the parser leaves a field it does not read untouched. Reading
    // stops at the first field that fails: "1/2147483648/2000" stores 1, the month overflows LONG,
    // and the valid 2000 is not reached, so 7 and 1975 remain.
    LONG fields[3] = {26, 7, 1975};
    ParseDateText(c.text, fields);
    EXPECT_EQ(fields[0], c.day) << '"' << c.text << '"';
    EXPECT_EQ(fields[1], c.month) << '"' << c.text << '"';
    EXPECT_EQ(fields[2], c.year) << '"' << c.text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DateTextTest,
    ::testing::Values(
        DateCase{"3/4/1980", 3, 4, 1980}, DateCase{"15/6", 15, 6, 1975},
        DateCase{"3-4-1980", 3, 7, 1975}, DateCase{"3/4/1980xyz", 3, 4, 1980},
        DateCase{"31/2/2003", 31, 2, 2003}, DateCase{"5/12/2004", 5, 12, 2004},
        DateCase{"  3/\t4/ \t1980", 3, 4, 1980},  // white space before a number
        DateCase{"3 /4/1980", 3, 7, 1975},        // but not before a slash
        DateCase{"+3/-4/-0", 3, -4, 0}, DateCase{"-/4/1980", 26, 7, 1975},
        DateCase{"", 26, 7, 1975}, DateCase{"/", 26, 7, 1975}, DateCase{"3//1980", 3, 7, 1975},
        DateCase{"3/4/", 3, 4, 1975},
        DateCase{"2147483647/-2147483648/2147483647", INT_MAX, INT_MIN, INT_MAX},
        DateCase{"2147483648/1/2000", 26, 7, 1975}, DateCase{"-2147483649/1/2000", 26, 7, 1975},
        DateCase{"1/2147483648/2000", 1, 7, 1975}, DateCase{"1/2/-2147483649", 1, 2, 1975},
        DateCase{"99999999999/1/2000", 26, 7, 1975}, DateCase{"3/99999999999/2000", 3, 7, 1975},
        DateCase{"0000000000000000000000000000000012/1/2", 12, 1, 2}));

// The count lets a caller tell a default that stayed from an equal value that was read, which the
// array alone cannot show.
TEST(DateTextTest, CountsTheFieldsRead) {
    LONG fields[3] = {0, 0, 0};
    EXPECT_EQ(ParseDateText("1/2/3", fields), 3);
    EXPECT_EQ(ParseDateText("1/2", fields), 2);
    EXPECT_EQ(ParseDateText("x", fields), 0);
}

TEST(DateTextTest, ChartSwitchTexts) {
    struct Case {
        const char* text;
        bool read;
        LONG value;
    };
    for (const Case& c :
         {Case{"1", true, 1}, Case{" 1", true, 1}, Case{"1x", true, 1}, Case{"-7", true, -7},
          Case{"abc", false, 5}, Case{"", false, 5}, Case{"2147483648", false, 5}}) {
        // None of the texts reads as 5, so a 5 afterwards proves that a failed parse left the
        // caller's value alone.
        LONG value = 5;
        EXPECT_EQ(ParseNumberText(c.text, value), c.read) << '"' << c.text << '"';
        EXPECT_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(DateTextTest, FormatsDayFirstWithoutPadding) {
    EXPECT_EQ(FormatDateText(5, 12, 2004), "5/12/2004");
    // Formatting does no range check: a negative or zero field is written as it stands, down to
    // the lowest LONG.
    EXPECT_EQ(FormatDateText(INT_MIN, -1, 0), "-2147483648/-1/0");
    EXPECT_EQ(FormatNumberText(1), "1");
}

}  // namespace
