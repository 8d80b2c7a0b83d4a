/*
 * Converts dates and numbers between LONG values and their stored text. Both parsers rest on
 * ReadNumber, which changes its pointer and value only on success; that is how fields that were
 * not read keep what the caller put there.
 */
#include "settings/date_text.h"

#include <cstdint>
#include <limits>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One number at `p`; on success `p` moves past it. Accumulates in 64 bits and stops counting
// once past the 32-bit range, so no length of digits can overflow.
bool ReadNumber(const char*& p, LONG& value) {
    const char* s = p;
    while (IsSpace(*s)) {
        ++s;
    }
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    if (!IsDigit(*s)) {
        return false;
    }
    // One more than the largest LONG, which is the magnitude of the smallest: "-2147483648" is
    // accepted, while "2147483648" is refused below.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<LONG>::max()} + 1;
    std::int64_t magnitude = 0;
    bool tooBig = false;
    for (; IsDigit(*s); ++s) {
        if (!tooBig) {
            magnitude = magnitude * 10 + (*s - '0');
            tooBig = magnitude > kLimit;
        }
    }
    if (tooBig || (!negative && magnitude == kLimit)) {
        return false;
    }
    value = static_cast<LONG>(negative ? -magnitude : magnitude);
    p = s;
    return true;
}

}  // namespace

int ParseDateText(const char* text, LONG (&fields)[3]) {
    const char* p = text;
    int read = 0;
    // "26/7" returns 2 and leaves the year alone. "26 /7" returns 1, because the slash must follow
    // at once, but "26/ 7/1975" reads all three, as ReadNumber skips white space before a number.
    while (read < 3) {
        if (read > 0) {
            if (*p != '/') {
                break;
            }
            ++p;
        }
        LONG value = 0;
        if (!ReadNumber(p, value)) {
            break;
        }
        fields[read++] = value;
    }
    return read;
}

bool ParseNumberText(const char* text, LONG& value) {
    const char* p = text;
    return ReadNumber(p, value);
}

std::string FormatDateText(LONG day, LONG month, LONG year) {
    return FormatNumberText(day) + "/" + FormatNumberText(month) + "/" + FormatNumberText(year);
}

std::string FormatNumberText(LONG value) {
    return std::to_string(value);
}
