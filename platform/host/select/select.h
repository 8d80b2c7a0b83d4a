// The one place the program's host is chosen, from the environment. Its only parsers of the
// variables, which no backend reads itself:
//   WAVECYCLE_HOST      "sdl" (the default) or "headless"
//   WAVECYCLE_SCALE     the desktop window's factor (ParseScale)
//   WAVECYCLE_SNAPSHOT  with headless: the PNG file each presented frame is written to
#pragma once

#include <memory>
#include <string>

#include "platform/host/host.h"

namespace host {

// Never null. A backend name it does not know, or a bad WAVECYCLE_SCALE, is reported on stderr
// and in *error (empty when all is well); the window is used, at the largest factor that fits
// the screen. So is a WAVECYCLE_SNAPSHOT that the window would ignore.
std::unique_ptr<Host> CreateHostFromEnvironment(std::string* error);

// The value of WAVECYCLE_SCALE. Exactly one digit from 1 to 8, nothing before or after it, is
// taken as the factor; null or empty gives kFitScale. Anything else (0, 9, "02", "+2", " 2",
// "2x", "10") gives kFitScale and, in *error, a message saying why.
int ParseScale(const char* value, std::string* error);

}  // namespace host
