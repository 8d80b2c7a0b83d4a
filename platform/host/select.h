// Picks the host backend from the environment: WAVECYCLE_HOST is "sdl" (the default) or
// "headless" (WAVECYCLE_SNAPSHOT=FILE.png then writes every presented frame to that file).
#pragma once

#include <memory>
#include <string>

#include "platform/host/host.h"

namespace host {

// Never null. A backend name it does not know, or a bad WAVECYCLE_SCALE, is reported on stderr
// and in *error (empty when all is well); the window is used, at the largest factor that fits
// the screen.
std::unique_ptr<Host> CreateHostFromEnvironment(std::string* error);

}  // namespace host
