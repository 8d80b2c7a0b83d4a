// A display that goes away under the program. Left to itself, Xlib answers a broken connection
// with lines of its own on stderr and exit() on the spot, so the program would end without
// saving anything; and once it has seen the break, a call that waits for an event (SDL's show
// and hide do) never returns. Here the loss is noted and the Xlib call that found it returns,
// after which the host leaves SDL alone and asks the device to close, so the run ends in order.
// While nothing can be lost (before the first input reached the device, and after the run is
// over and saved) a loss instead ends the process there and then, with the program's own line
// and status 1: there is nothing to save, and no SDL call is left that could wait for ever.
//
// Implements: X11, on every display the process opens (SDL opens two): the process-wide I/O
//             error handler, set before SDL opens any, and each display's exit handler, set
//             once SDL has opened them. Other video drivers are not watched.
// Threads:    Arm, Cover, InputArrived and RunOver on the main thread (the one calling SDL);
//             Lost and ConnectionClosed from any.
#pragma once

struct SDL_Window;

namespace host::display_loss {

// Before SDL opens a display. `endAtOnce`: the program's own host, for which a loss while
// nothing can be lost ends the process (tests keep the process). Forgets an earlier loss.
void Arm(bool endAtOnce);
// After SDL opened the window's display: its exit handler becomes ours. A loss on a display
// SDL opened besides it (it opens a second one) must then not return into Xlib, whose exit
// handler for it is still exit(): it ends the process as when nothing can be lost.
void Cover(SDL_Window* window);
// Input reached the device: from now on a loss must end the run in order.
void InputArrived();
// The run is over and saved.
void RunOver();
// A connection broke since Arm; SDL must not be called again.
bool Lost();
// The X server closed the connection on `fd` (peeked: nothing is taken from Xlib's stream).
bool ConnectionClosed(int fd);

}  // namespace host::display_loss
