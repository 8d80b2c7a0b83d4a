#include "platform/host/sdl/message_box.h"

#include <SDL_syswm.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/sdl/start_environment.h"

extern char** environ;

namespace host {

namespace {

constexpr char kBoxArgument[] = "--wavecycle-message-box";

// The X11 window that the box is to stand over; 0 when there is none.
unsigned long X11WindowOf(SDL_Window* window) {
    if (window == nullptr) {
        return 0;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return 0;
    }
    return static_cast<unsigned long>(info.info.x11.window);
}

// The box process: runs from .init_array, before any constructor or main of the program, and
// never returns to them. Arguments: the marker, caption, text and the owner's X11 window.
void ShowBoxAndExit(int argc, char** argv, char**) {
    if (argc != 5 || std::strcmp(argv[1], kBoxArgument) != 0) {
        return;
    }
    // A close signal is to end this process, not become an SDL quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    char* end = nullptr;
    const unsigned long ownerId = std::strtoul(argv[4], &end, 10);
    SDL_Window* owner = nullptr;
    if (ownerId != 0 && end != nullptr && *end == '\0') {
        // A foreign window stands in for the program's, so that SDL marks the box as its
        // dialog; without it the box still shows, on its own.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        const NoSessionBusStarted bus;
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            owner = SDL_CreateWindowFrom(reinterpret_cast<const void*>(ownerId));
        }
    }
    const bool shown = SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, argv[2], argv[3], owner) == 0;
    // Nothing of the program's is to run here: no exit handlers, no destructors.
    _exit(shown ? 0 : kMessageBoxNotShown);
}

// Linked wherever the host is, since StartMessageBox lives in this file too.
[[gnu::used, gnu::section(".init_array")]] void (*const kBoxEntry)(int, char**,
                                                                   char**) = ShowBoxAndExit;

}  // namespace

pid_t StartMessageBox(const std::string& caption, const std::string& text, SDL_Window* owner) {
    std::string marker = kBoxArgument;
    std::string captionArgument = caption;
    std::string textArgument = text;
    std::string ownerArgument = std::to_string(X11WindowOf(owner));
    std::string name = program_invocation_name;
    char* argv[] = {name.data(),         marker.data(),        captionArgument.data(),
                    textArgument.data(), ownerArgument.data(), nullptr};

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        return -1;
    }
    // posix_spawn runs no fork handlers: the mask the watcher thread needs is undone here.
    sigset_t none;
    sigemptyset(&none);
    sigset_t closeSignals;
    sigemptyset(&closeSignals);
    sigaddset(&closeSignals, SIGINT);
    sigaddset(&closeSignals, SIGTERM);
    sigaddset(&closeSignals, SIGHUP);
    pid_t pid = -1;
    if (posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
        posix_spawnattr_setsigdefault(&attributes, &closeSignals) == 0 &&
        posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                  POSIX_SPAWN_SETPGROUP) == 0 &&
        posix_spawn(&pid, "/proc/self/exe", nullptr, &attributes, argv, environ) != 0) {
        pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    return pid;
}

}  // namespace host
