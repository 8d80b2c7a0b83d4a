/*
 * Splits typed text at its first two slashes, reads the three parts as 64-bit numbers, then checks
 * the year, the month and the day in that order. The order matters: the month is narrowed and its
 * length looked up only once it is known to be 1 to 12. The caller's date is written after the
 * last check, so a failure leaves it untouched.
 */
#include "report/command_date.h"

#include <cstdint>
#include <limits>

#include "text/quoted_argument.h"

namespace {

using text::QuotedArgument;

// Digits only, into `value`, saturating far above any valid field so that nothing overflows.
bool ReadDigits(std::string_view text, std::int64_t& value) {
    // Without this, the empty month of "1//2000" would pass the loop and count as 0.
    if (text.empty()) {
        return false;
    }
    // At or above 2^40 further digits are checked but no longer added, so the result stays below
    // about 1.1e13, still far outside a 32-bit year.
    constexpr std::int64_t kCap = std::int64_t{1} << 40;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        if (value < kCap) {
            value = value * 10 + (c - '0');
        }
    }
    return true;
}

}  // namespace

std::string ParseCommandDate(std::string_view text, CivilDate& date) {
    const std::string notADate =
        QuotedArgument(text) + " is not a date; write day/month/year in digits, such as 26/7/1975";
    const auto first = text.find('/');
    if (first == std::string_view::npos) {
        return notADate;
    }
    const auto second = text.find('/', first + 1);
    if (second == std::string_view::npos) {
        return notADate;
    }
    // Another slash stays in this part and fails as a non-digit: "1/2/3/4" leaves "3/4".
    std::string_view yearText = text.substr(second + 1);
    bool negative = false;
    if (!yearText.empty() && (yearText.front() == '+' || yearText.front() == '-')) {
        negative = yearText.front() == '-';
        yearText.remove_prefix(1);
    }
    std::int64_t day = 0;
    std::int64_t month = 0;
    std::int64_t year = 0;
    if (!ReadDigits(text.substr(0, first), day) ||
        !ReadDigits(text.substr(first + 1, second - first - 1), month) ||
        !ReadDigits(yearText, year)) {
        return notADate;
    }
    // Negating in 64 bits lets -2147483648 through, whose magnitude is one above the 32-bit
    // maximum.
    if (negative) {
        year = -year;
    }
    if (year < std::numeric_limits<std::int32_t>::min() ||
        year > std::numeric_limits<std::int32_t>::max()) {
        return "the year of " + QuotedArgument(text) + " is outside -2147483648 to 2147483647";
    }
    if (month < 1 || month > 12) {
        return "the month of " + QuotedArgument(text) + " is outside 1 to 12";
    }
    const auto m = static_cast<std::int32_t>(month);
    const std::int32_t length = DaysInMonth(m, year);
    if (day < 1 || day > length) {
        return "the day of " + QuotedArgument(text) + " is outside " + MonthName(m) + " " +
               std::to_string(year) + " (1 to " + std::to_string(length) + ")";
    }
    date = CivilDate{year, m, static_cast<std::int32_t>(day)};
    return {};
}
