/*
 * Decodes a PNG through libpng into one packed integer per pixel, row by row from the top. Tests
 * also poll it while another process may still be writing the file, so a missing or incomplete one
 * has to come back as nullopt.
 */
#include "png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace e2e {

std::optional<PngImage> ReadPngFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    PngImage image;
    bool ok = false;
    // With no error handler given, libpng reports a fatal error by jumping back here with a
    // nonzero value.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        // Nothing is converted: palette, grey, alpha or 16-bit files give nullopt.
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB &&
            png_get_bit_depth(png, info) == 8) {
            image.width = static_cast<int>(png_get_image_width(png, info));
            image.height = static_cast<int>(png_get_image_height(png, info));
            std::vector<png_byte> row(static_cast<std::size_t>(image.width) * 3);
            image.rgb.reserve(static_cast<std::size_t>(image.width) * image.height);
            for (int y = 0; y < image.height; ++y) {
                png_read_row(png, row.data(), nullptr);
                for (int x = 0; x < image.width; ++x) {
                    const png_byte* p = row.data() + 3 * x;
                    // Bytes 255, 128, 64 become 0xFF8040; the top byte stays 0.
                    image.rgb.push_back(std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 |
                                        p[2]);
                }
            }
            // Set only after the last row, so a partial image is not returned.
            ok = true;
        }
    }
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    std::fclose(file);
    if (!ok) {
        return std::nullopt;
    }
    return image;
}

}  // namespace e2e
