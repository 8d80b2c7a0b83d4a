// File formats of the artwork. Each writer gives the same bytes for the same canvas.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"
#include "desktop_icon.h"

namespace wavecycle::art {

// GIF87a with one global palette of the canvas's colours in order of first appearance.
// Fails (false, with why) for more than 256 colours or an unwritable file.
bool WriteGif(const std::string& path, const Canvas& canvas, std::string& why);

// 8-bit RGB PNG without time stamps or text chunks.
bool WritePng(const std::string& path, const Canvas& canvas, std::string& why);
// 8-bit RGBA PNG, likewise.
bool WritePngRgba(const std::string& path, const RgbaImage& image, std::string& why);

struct IconImage {
    const Canvas* canvas = nullptr;
    bool palettised = false;  // 8 bits per pixel with a 256-entry palette, else 24 bits
};

// A Windows icon file of opaque BMP images (all-zero AND masks), in the given order.
bool WriteIco(const std::string& path, const std::vector<IconImage>& images, std::string& why);

}  // namespace wavecycle::art
