// Text from outside made fit for a library that takes valid UTF-8 only (a calendar, cairo, the
// notification service): a name typed on the command line may hold anything.
#pragma once

#include <string>

// `text` with each byte that is no UTF-8 turned into U+FFFD (GLib's repair), and each character
// that `replaced` picks too.
std::string RepairedText(const std::string& text, bool (*replaced)(char32_t c));
