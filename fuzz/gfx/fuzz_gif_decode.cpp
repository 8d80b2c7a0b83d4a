// Any bytes as a GIF: decoding must refuse or give a consistent image, never read outside the
// input; a decoded image then goes through the font reader and a keyed blit.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gfx/gd.h"
#include "gfx/gif_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gfx::DecodedImage image;
    if (gfx::DecodeGif(data, size, &image) != GD_OK) {
        if (!image.pixels.empty() || image.width != 0) {
            __builtin_trap();
        }
        return 0;
    }
    const std::size_t count =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (image.width <= 0 || image.height <= 0 || image.width > static_cast<int>(kMaxSurfaceSide) ||
        image.height > static_cast<int>(kMaxSurfaceSide) || image.pixels.size() != count) {
        __builtin_trap();
    }
    if (count > 256 * 1024) {
        return 0;  // decoded fine; the drawing below is only for small images
    }

    CGapiBitmapFont font;
    if (font.CreateSurface(static_cast<DWORD>(image.width), static_cast<DWORD>(image.height)) !=
        GD_OK) {
        return 0;
    }
    GDBUFFERDESC desc{};
    if (font.GetBuffer(&desc) != GD_OK) {
        return 0;
    }
    std::memcpy(desc.pBuffer, image.pixels.data(), count * sizeof(std::uint16_t));
    font.ReleaseBuffer();
    font.SetColorKey(0xFF00FF);
    font.CreateFont(0, nullptr);

    CGapiSurface screen;
    if (screen.CreateSurface(240, 320) == GD_OK) {
        screen.BltFast(-image.width / 2, 300, &font, nullptr, GDBLTFAST_KEYSRC, nullptr);
        screen.DrawTextW(120, 310, L"0123456789 ~", &font, GDDRAWTEXT_CENTER, nullptr, nullptr);
    }
    return 0;
}
