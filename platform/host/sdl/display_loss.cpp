#include "platform/host/sdl/display_loss.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>

namespace host {

namespace {

// The display being watched; Xlib's handler for I/O errors is one for the whole process.
std::atomic<Display*> g_watched{nullptr};
XIOErrorHandler g_previous = nullptr;

// Silent for the watched display (the program says in its own words what happened) and
// returning, so that the exit handler runs rather than exit(); others as before.
int QuietIoError(Display* display) {
    if (display == g_watched.load() || g_previous == nullptr) {
        return 0;
    }
    return g_previous(display);
}

}  // namespace

void DisplayLossWatch::OnConnectionLost(void* /*display*/, void* watch) {
    static_cast<DisplayLossWatch*>(watch)->m_lost.store(true);
}

void DisplayLossWatch::Watch(SDL_Window* window) {
    Forget();
    m_lost.store(false);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr) {
        return;
    }
    Display* display = info.info.x11.display;
    static const bool installed = [] {
        g_previous = XSetIOErrorHandler(QuietIoError);
        return true;
    }();
    (void)installed;
    g_watched.store(display);
    XSetIOErrorExitHandler(
        display, [](Display* lost, void* watch) { OnConnectionLost(lost, watch); }, this);
    m_display = display;
}

// The handlers stay with the display until it is closed: a connection that breaks while it
// closes is no reason to exit either. The watch outlives the display it watched.
void DisplayLossWatch::Forget() {
    m_display = nullptr;
}

}  // namespace host
