/*
 * Finds the socket of the window's X connection and polls it together with the wake pipe. Find and
 * Forget set the state the header's Wait loop tests, and PollWakeOr is where that loop sleeps.
 */
#include "platform/host/sdl/x11_wait.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>

#include <cerrno>

#include "platform/host/sdl/wake_pipe.h"

namespace host {

bool X11Wait::Find(SDL_Window* window, const WakePipe& wakePipe) {
    m_display = nullptr;
    m_fd = -1;
    m_mustPump = true;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.display != nullptr) {
        m_display = info.info.x11.display;
        m_fd = ConnectionNumber(m_display);
    }
    // Without a pipe to poll the wait is off, but m_display stays set for the host's own Xlib
    // calls.
    if (wakePipe.ReadEnd() < 0) {
        m_fd = -1;
    }
    return m_fd >= 0;
}

void X11Wait::Forget() {
    m_display = nullptr;
    m_fd = -1;
    m_mustPump = false;
}

bool PollWakeOr(posix::Deadline deadline, WakePipe& wakePipe, int fd, bool* fdReady) {
    pollfd fds[2] = {{wakePipe.ReadEnd(), POLLIN, 0}, {fd, POLLIN, 0}};
    const int ready = poll(fds, fd >= 0 ? 2 : 1, posix::PollTimeout(deadline));
    if (ready < 0) {
        return errno == EINTR;  // a signal: its handler woke us, or the caller looks again
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        wakePipe.Take();
    }
    // Errors and hang-ups count as well, so that the caller goes on to look at the connection.
    if (fd >= 0 && fds[1].revents != 0) {
        *fdReady = true;
    }
    return ready > 0;
}

}  // namespace host
