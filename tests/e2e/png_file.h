// A PNG as the tests read it: 8-bit RGB pixels as 0xRRGGBB, the form of a window snapshot.
#pragma once

#include <optional>
#include <string>

#include "tests/platform/sdl/x_display.h"

namespace e2e {

// The same pixels as a window's snapshot, so the two compare directly.
using PngImage = xtest::Snapshot;

// nullopt when the file is not an 8-bit RGB PNG.
std::optional<PngImage> ReadPngFile(const std::string& path);

}  // namespace e2e
