// The texts of the stored values: "%d/%d/%d" (day first) for a date, "%d" for a chart switch,
// read with the rules of formatted input: before each number white space, then an optional
// sign and at least one digit; each "/" must follow its number at once; reading stops at the
// first character that does not fit and ignores what follows the last number. A number that
// does not fit a signed 32-bit integer is not read, and neither is anything after it.
#pragma once

#include <string>

#include "platform/coredll.h"

// Reads up to three numbers into fields[0..2] (day, month, year); returns how many were read.
// Fields not read keep their values.
int ParseDateText(const char* text, LONG (&fields)[3]);

// Reads one number; false (and `value` unchanged) when there is none.
bool ParseNumberText(const char* text, LONG& value);

std::string FormatDateText(LONG day, LONG month, LONG year);
std::string FormatNumberText(LONG value);
