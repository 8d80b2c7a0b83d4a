/*
 * Opens a window on SDL's dummy driver and undoes in the destructor only what succeeded.
 */
#include "platform/host/sdl/memory_window.h"

#include <SDL.h>

#include "platform/host/host.h"

namespace host {

MemoryWindow::MemoryWindow(int scale) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    m_videoUp = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (m_videoUp) {
        m_window =
            SDL_CreateWindow("memory window", 0, 0, kScreenWidth * scale, kScreenHeight * scale, 0);
    }
    // Also reached when SDL's start failed, as m_window is then still null.
    if (m_window == nullptr) {
        m_error = SDL_GetError();
    }
}

MemoryWindow::~MemoryWindow() {
    if (m_window != nullptr) {
        SDL_DestroyWindow(m_window);
    }
    // Last, because the window needs the video subsystem.
    if (m_videoUp) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

}  // namespace host
