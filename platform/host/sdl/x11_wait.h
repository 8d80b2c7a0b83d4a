// The SDL host's wait on X11. The main thread polls the X server's connection and the wake pipe
// itself, and has SDL's event pump run only when something may be queued: the socket is
// readable, Xlib holds events it has already read, or a call since the last pump talked to the
// server (its replies may have brought events along). An idle time-out so costs one poll and no
// trip through SDL.
//
// Limits:     X11 only, and only beside a wake pipe that opened; elsewhere the host waits inside
//             SDL and the pipe's thread wakes it with SDL events. A server gone is seen on the
//             socket (a peek, display_loss.h) before Xlib is asked anything, and only when the
//             wait is about to talk to the server: an idle time-out asks it nothing, and a gone
//             server makes the poll return readable. Knows nothing of SDL's events or frames: the
//             host pumps and presents when the wait asks it to (its steps, inlined into the
//             loop, which runs on every idle wake-up). Main thread only.
// Depends on: Xlib (QLength, ConnectionNumber) and SDL_syswm.h to find the connection, poll(2),
//             wake_pipe.h, display_loss.h, platform/posix/deadline.h.
#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <concepts>

#include "platform/host/sdl/display_loss.h"
#include "platform/posix/deadline.h"

struct SDL_Window;

namespace host {

class WakePipe;

// What the wait has the host do, on the main thread.
struct Pumped {
    bool any = false;     // SDL had events (handling them may have talked to the server)
    bool handed = false;  // something reached the device
};
template <class Steps>
concept X11WaitSteps = requires(Steps steps) {
    // Runs SDL's pump and handles its events until none is left, the display is lost or a
    // frame waits (the wait presents it, then pumps again).
    { steps.Pump() } -> std::same_as<Pumped>;
    // A frame is on its way to the window.
    { steps.FramePending() } -> std::same_as<bool>;
    // Draws it; true when it went to the server.
    { steps.PresentPending() } -> std::same_as<bool>;
    // The wait is to end now: a wake was taken, or there is no window.
    { steps.Over() } -> std::same_as<bool>;
};

// Waits until the wake pipe or, when `fd` is not -1, `fd` is readable, or the deadline passes;
// takes a wake byte. False at the deadline; true when something came or a signal ended the
// poll. *fdReady (unused where `fd` is -1) becomes true when `fd` had something.
bool PollWakeOr(posix::Deadline deadline, WakePipe& wakePipe, int fd, bool* fdReady);

class X11Wait {
  public:
    enum class Outcome { Returned, DisplayLost };

    // The window's X connection, for the wait and for the host's own calls to Xlib. False when
    // the wait cannot be used (not X11, or no wake pipe to poll beside the connection).
    bool Find(SDL_Window* window, const WakePipe& wakePipe);
    // The connection is gone with the window.
    void Forget();
    // The window's X display (also where the wait is not used); null off X11.
    Display* XDisplay() const { return m_display; }
    bool Usable() const { return m_fd >= 0; }
    // A call of the host's talked to the server: the next wait runs the pump first.
    void Talked() { m_mustPump = true; }
    // Nothing is queued that the connection's socket would not show: the wait would only poll.
    bool Idle() const { return m_fd >= 0 && !m_mustPump && QLength(m_display) == 0; }
    int Fd() const { return m_fd; }

    // Until a wake, something handed to the device, or the deadline (looked once even when it
    // has passed). DisplayLost: the server went away, and SDL is not to be called again.
    template <X11WaitSteps Steps>
    Outcome Wait(posix::Deadline deadline, WakePipe& wakePipe, Steps& steps);

  private:
    Display* m_display = nullptr;
    int m_fd = -1;  // the connection's socket, when the wait is used
    // The pump must run before the next poll: something may be queued that the socket no longer
    // shows.
    bool m_mustPump = true;
};

template <X11WaitSteps Steps>
X11Wait::Outcome X11Wait::Wait(posix::Deadline deadline, WakePipe& wakePipe, Steps& steps) {
    bool handed = false;
    bool looked = false;
    for (;;) {
        const bool framePending = steps.FramePending();
        const bool talks = !Idle() || framePending;
        if (talks && display_loss::ConnectionClosed(m_fd)) {
            return Outcome::DisplayLost;
        }
        // A frame waiting goes to the window before SDL's pump runs (see Pump).
        if (framePending && !display_loss::Lost() && steps.PresentPending()) {
            m_mustPump = true;
        }
        if (!Idle()) {
            m_mustPump = false;
            const Pumped pumped = steps.Pump();
            handed = pumped.handed || handed;
            if (pumped.any) {
                m_mustPump = true;  // handling may have talked to the server (a repaint)
            }
            // One that came meanwhile, or where the pump stopped for it. Without a pump a frame
            // that came since the look above signalled the wake pipe, which the poll sees.
            if (!display_loss::Lost() && steps.PresentPending()) {
                m_mustPump = true;  // replies to the drawing may have brought events along
            }
        }
        if (display_loss::Lost()) {
            // A dead connection polls readable for ever: leave it before the next poll.
            return Outcome::DisplayLost;
        }
        if (steps.Over() || handed) {
            return Outcome::Returned;
        }
        if (m_mustPump) {
            continue;
        }
        // One look even for a zero wait; a poll that finds the connection readable returns at
        // once, so none is needed before it.
        if (looked && posix::SteadyNow() >= deadline) {
            return Outcome::Returned;
        }
        looked = true;
        bool readable = false;
        if (!PollWakeOr(deadline, wakePipe, m_fd, &readable)) {
            return Outcome::Returned;  // it waited until the deadline: an idle time-out ends here
        }
        if (readable) {
            m_mustPump = true;
        }
    }
}

}  // namespace host
