// The device screen as a PNG, for every host that writes one: libpng loaded on first use
// (png_library.h), the image encoded a row at a time, so a large factor costs one row.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/host/host.h"

namespace host {

// Fills one row of width x 3 bytes, red, green, blue.
using PngRow = std::function<void(int y, std::uint8_t* rgb)>;

// Encodes width x height into `file`; false with the reason in *why.
bool EncodePng(std::FILE* file, int width, int height, const PngRow& row, std::string* why);

// The frame at a whole factor, nearest-neighbour, each RGB 565 value widened as the hosts show it.
bool EncodeFramePng(std::FILE* file, FramePixels frame, int factor, std::string* why);

enum class NewFile { Written, Exists, Failed };

// Writes into a file created at `path` (O_EXCL: never over one, Exists when it is there); a
// file that could not be written whole is removed again. The reason in *why when Failed.
NewFile WriteNewPng(const std::string& path, int width, int height, const PngRow& row,
                    std::string* why);

}  // namespace host
