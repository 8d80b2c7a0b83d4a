// SDL host: the device's screen in a real desktop window.
//
// Implements: one resizable desktop window with the device window's title and icon, opened at
//             the factor it is given or else at the largest that fits the first display's usable
//             area less room for a title bar (FitScale, measured at each OpenWindow); the 240 x
//             320 RGB 565 screen scaled by the largest whole factor that fits the window, centred
//             with black bars, nearest-neighbour, through the window surface (framebuffer.h),
//             frames identical to the one on screen skipped (one presented again from another
//             thread does not even wake the main thread); the left mouse button as the pen (a
//             press outside the picture is dropped with its motion and release), keys as the
//             device's virtual-key codes, the close button as OnClose; a device window
//             minimised or restored minimises or restores the desktop window; Raise; the error
//             box in a process of its own (message_box.h), which EndMessageBox ends; an X
//             display that goes away under the window (display_loss.h) becomes a close request
//             and DisplayTrouble::Lost, after which SDL is not called again. SaveScreen reads
//             the picture back from the window (window_picture.h); a notice stays 4 s in the
//             title. On X11 the wait
//             polls the server connection and the wake pipe itself and runs SDL's event pump
//             only when something may be queued, so an idle time-out costs one poll
//             (x11_wait.h).
// Does not:   report desktop focus or minimising to the device; take other buttons, hover,
//             pressure or double taps; take keys outside letters, digits, arrows, Page Up,
//             Page Down, Home, Return (and the keypad's Enter), Escape, Space, Backspace, Tab,
//             F1..F12 and Control (either one); mirror window positions the device asks
//             for; open anything without a display (OpenWindow fails, HasScreen stays false,
//             ShowMessageBox returns false). The error box needs the X server's core fonts.
// Reads:      SDL_VIDEODRIVER (a driver the user names; else X11, then Wayland, and no other;
//             Wayland only where WAYLAND_DISPLAY or XDG_RUNTIME_DIR could lead to one).
//             WAVECYCLE_SCALE is the selection's to read, not this host's.
// Threads:    OpenWindow, CloseWindow, WaitAndDispatch, IdleWait, ShowMessageBox, Raise, Report,
//             SaveScreen and ShowNotice on the main thread (the one that opened the window),
//             the only one calling SDL's video functions. Present and HasScreen from any
//             thread. Wake from any thread and async-signal-safe (wake_pipe.h). EndMessageBox
//             from any thread, not from a signal handler.
// Depends on: SDL 2 (video subsystem only), Xlib, POSIX pipes and posix_spawn, libpng for a
//             saved picture (platform/host/png/), the standard library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/host.h"
#include "platform/host/sdl/layout.h"

namespace host {

class SdlHost final : public Host {
  public:
    // Counts of what the presenting did, for tests and measurements.
    struct Stats {
        std::uint64_t framesDrawn = 0;    // frames that reached the window
        std::uint64_t framesSkipped = 0;  // frames identical to the one already shown
        std::uint64_t repaints = 0;       // whole-window repaints (open, expose, resize)
    };

    // A scale outside 1..8 (kFitScale among them) opens the window at the largest factor that
    // fits the screen. `wholeRun`: the program's own host, kept until its run is over and saved:
    // CloseWindow then keeps the desktop window until the host goes, and a display lost while
    // nothing can be lost ends the process at once (display_loss.h).
    explicit SdlHost(int scale = kFitScale, bool wholeRun = false);
    ~SdlHost() override;

    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    const char* Name() const override { return "sdl"; }
    bool OpenWindow(const WindowDescription& description) override;
    void CloseWindow() override;
    bool HasScreen() const override;
    using Host::Present;
    void Present(FramePixels pixels) override;
    void WaitAndDispatch(std::chrono::milliseconds timeout, EventSink& sink) override;
    IdleDescriptors IdleWait() override;
    void Wake() override;
    bool ShowMessageBox(const std::string& caption, const std::string& text) override;
    void EndMessageBox() override;
    void Raise() override;
    void Report(const DeviceEvent& event) override;
    Saved SaveScreen(const std::string& path, std::string* why) override;
    void ShowNotice(const std::string& text) override;
    DisplayTrouble Trouble() const override;
    std::string TroubleReason() const override;

    // Main thread. The factor the window opens at: the one given, or for a fitted window 0
    // until OpenWindow has measured the screen, then the factor it chose.
    int Scale() const;
    // Why the last OpenWindow failed (SDL's text); empty after a success.
    std::string LastError() const;
    // Main thread.
    Stats GetStats() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace host
