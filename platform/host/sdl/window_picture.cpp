/*
 * Turns the part of the window's surface that the layout covers into a new PNG. SaveWindowPicture
 * checks the surface, gets the factor and margins for its size from FitLayout, and hands
 * WriteNewPng a callback that converts one row to RGB each time it is called. The callback reads
 * straight from the surface, so the lock is held until the writer has returned.
 */
#include "platform/host/sdl/window_picture.h"

#include <cstring>
#include <string>

#include "platform/host/sdl/layout.h"

namespace host {

NewFile SaveWindowPicture(SDL_Window* window, const std::string& path, std::string* why) {
    SDL_Surface* surface = window != nullptr ? SDL_GetWindowSurface(window) : nullptr;
    if (surface == nullptr || surface->format == nullptr || surface->pixels == nullptr) {
        if (why != nullptr)
            *why = "the window shows nothing";
        return NewFile::Failed;
    }
    const int bytesPerPixel = surface->format->BytesPerPixel;
    const Layout layout = FitLayout(surface->w, surface->h);
    // A negative margin would start the rows before the surface's first pixel, and a pixel value
    // has room for at most 4 bytes.
    if (bytesPerPixel < 2 || bytesPerPixel > 4 || layout.left < 0 || layout.top < 0) {
        if (why != nullptr)
            *why = "the window is too small to show the whole screen";
        return NewFile::Failed;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        if (why != nullptr)
            *why = SDL_GetError();
        return NewFile::Failed;
    }
    // Read after locking, as SDL makes the pixels of such a surface valid only while it is locked.
    const auto* pixels = static_cast<const std::uint8_t*>(surface->pixels);
    const NewFile written = WriteNewPng(
        path, kScreenWidth * layout.factor, kScreenHeight * layout.factor,
        [&](int y, std::uint8_t* rgb) {
            // Rows are stepped by pitch, which may be more than the width times the pixel size.
            const std::uint8_t* in = pixels +
                                     static_cast<std::size_t>(layout.top + y) *
                                         static_cast<std::size_t>(surface->pitch) +
                                     static_cast<std::size_t>(layout.left * bytesPerPixel);
            for (int x = 0; x < kScreenWidth * layout.factor; ++x) {
                Uint32 value = 0;
                if (SDL_BYTEORDER == SDL_LIL_ENDIAN || bytesPerPixel == 4) {
                    std::memcpy(&value, in, static_cast<std::size_t>(bytesPerPixel));
                } else {
                    // On a big-endian machine the low-order bytes come last: a 2-byte pixel goes
                    // to offset 2 of the value.
                    std::memcpy(reinterpret_cast<std::uint8_t*>(&value) + (4 - bytesPerPixel), in,
                                static_cast<std::size_t>(bytesPerPixel));
                }
                SDL_GetRGB(value, surface->format, rgb, rgb + 1, rgb + 2);
                rgb += 3;
                in += bytesPerPixel;
            }
        },
        why);
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    return written;
}

}  // namespace host
