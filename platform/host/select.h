// Picks the host backend from the environment: WAVECYCLE_HOST is "sdl" (the default) or
// "headless" (WAVECYCLE_SNAPSHOT=FILE.png then writes every presented frame to that file).
#pragma once

#include <memory>
#include <string>

#include "platform/host/host.h"

namespace host {

// Null, with the reason in *error, for a backend name it does not know.
std::unique_ptr<Host> CreateHostFromEnvironment(std::string* error);

}  // namespace host
