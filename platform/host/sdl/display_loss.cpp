#include "platform/host/sdl/display_loss.h"

// Before Xlib, whose None would meet DisplayTrouble::None.
#include "platform/host/host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace host::display_loss {

namespace {

enum class Phase { NothingToLose, Running, Over };

std::atomic<bool> g_lost{false};
std::atomic<bool> g_endAtOnce{false};
std::atomic<Phase> g_phase{Phase::NothingToLose};
std::atomic<Display*> g_covered{nullptr};

void EndNow() {
    const char* line = kDisplayLostLine;
    std::size_t left = std::strlen(line);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, line, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        line += n;
        left -= static_cast<std::size_t>(n);
    }
    _exit(1);
}

// Xlib calls this first, for any display, then the display's exit handler.
int OnIoError(Display* display) {
    g_lost.store(true);
    if (g_endAtOnce.load() && (g_phase.load() != Phase::Running || display != g_covered.load()))
        EndNow();
    return 0;  // silent: the program says in its own words what happened
}

// Returning makes the Xlib call that found the break return too.
void OnExit(Display*, void*) {
    g_lost.store(true);
}

}  // namespace

void Arm(bool endAtOnce) {
    g_endAtOnce.store(endAtOnce);
    g_lost.store(false);
    g_covered.store(nullptr);
    XSetIOErrorHandler(OnIoError);
}

void Cover(SDL_Window* window) {
    XSetIOErrorHandler(OnIoError);  // in case SDL set one of its own meanwhile
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr)
        return;
    XSetIOErrorExitHandler(info.info.x11.display, OnExit, nullptr);
    g_covered.store(info.info.x11.display);
}

void InputArrived() {
    Phase expected = Phase::NothingToLose;
    g_phase.compare_exchange_strong(expected, Phase::Running);
}

void RunOver() {
    g_phase.store(Phase::Over);
}

bool Lost() {
    return g_lost.load();
}

bool ConnectionClosed(int fd) {
    char byte;
    const ssize_t n = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

}  // namespace host::display_loss
