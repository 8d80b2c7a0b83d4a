// An argument from the command line as both programs name it in a message: one line that a
// terminal shows as it stands, and that the argument cannot end early or forge a second of.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The argument as typed, but a backslash and a double quote as \\ and \", a line break, tab or
// carriage return as \n, \t, \r, any other control character (C1 ones included) and each byte
// that is no UTF-8 as \xNN, byte by byte; other UTF-8 as it is.
std::string EscapedArgument(std::string_view argument);

// The same between double quotes: x\xff"q becomes "x\xff\"q".
std::string QuotedArgument(std::string_view argument);

}  // namespace text
