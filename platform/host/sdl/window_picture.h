// The picture in the SDL window read back from the window's surface, bars left out, as a PNG:
// what is on screen, pixel for pixel, whatever frame the device has presented since.
// Main thread only.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/host/png/png_writer.h"

namespace host {

NewFile SaveWindowPicture(SDL_Window* window, const std::string& path, std::string* why);

}  // namespace host
