// A display that goes away under the window. Left to itself, Xlib answers a broken connection
// with a line of its own on stderr and exit() on the spot, so the program would end without
// saving anything. Here the loss is only noted and the Xlib call that found it returns; the
// host then leaves SDL alone and asks the device to close, so the run ends in order.
//
// Implements: X11 (Xlib's I/O error exit handler, one per display). Other video drivers are not
//             watched.
// Threads:    Watch and Forget on the main thread, the only one that calls SDL; Lost from any.
//             The watch must outlive the displays it watched (the host holds it to its end).
#pragma once

#include <atomic>

struct SDL_Window;

namespace host {

class DisplayLossWatch {
  public:
    DisplayLossWatch() = default;
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;
    ~DisplayLossWatch() { Forget(); }

    // Watches the display the window is on (nothing when it is not an X display).
    void Watch(SDL_Window* window);
    // The window goes; the display may be closed after this.
    void Forget();
    // The connection to the watched display broke; it must not be used again.
    bool Lost() const { return m_lost.load(); }

  private:
    static void OnConnectionLost(void* display, void* watch);

    void* m_display = nullptr;  // Display*; Xlib stays out of this header
    std::atomic<bool> m_lost{false};
};

}  // namespace host
