// A name in the text report, as one line that a terminal shows as it stands. (An argument named
// in a message: text/quoted_argument.h.)
#pragma once

#include <string>

// Control characters as C escapes (\n, \t, \x1b; C1 ones as \u009b), a backslash as \\, and
// bytes that are not UTF-8 as \xNN; everything else as it is.
std::string EscapedText(const std::string& text);
