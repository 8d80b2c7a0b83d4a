// SDL host: the device's screen in a real desktop window.
//
// What it does: opens one resizable desktop window with the device window's title and icon,
// shows the 240 x 320 RGB 565 screen scaled by the largest whole factor that fits the window,
// centred with black bars, nearest-neighbour. The window opens at the factor it is given
// (WAVECYCLE_SCALE), or else at the largest that fits the first display's usable area less
// room for a title bar (FitScale), measured at each OpenWindow. It turns the left mouse
// button into the pen (a press outside the picture is dropped with its motion and release),
// keys into the device's virtual-key codes and the close button into OnClose. A device window
// minimised or restored minimises or restores the desktop window; Raise brings it forward.
// Presenting goes through the window surface with SDL's framebuffer acceleration off, scaled
// by hand through an RGB 565 lookup, and skips frames identical to the one on screen (one
// presented again from another thread does not even wake the main thread).
//
// Threads: OpenWindow, CloseWindow, WaitAndDispatch, ShowMessageBox, Raise and Report on the
// main thread (the one that opened the window), which is the only one calling SDL's video
// functions. Present and HasScreen from any thread. Wake from any thread and async-signal-safe:
// it sets a flag and writes a byte to a pipe; a small forwarding thread turns that byte into an
// SDL user event, which wakes the blocking wait of SDL_WaitEventTimeout. EndMessageBox from any
// thread (not from a signal handler): the box runs in a process of its own (message_box.h),
// which it ends.
//
// Limits: desktop focus and minimising are not reported to the device; only the left button is
// the pen (no hover, no pressure, no double taps); keys outside letters, digits, arrows,
// Return, Escape, Space, Backspace, Tab and F1..F12 are ignored; window positions asked by the
// device are not mirrored. SDL is asked for X11, then Wayland, and no other driver unless the
// user names one in SDL_VIDEODRIVER. Without a display OpenWindow fails, HasScreen stays false
// and ShowMessageBox returns false. The error box needs the X server's core fonts.
//
// Dependencies: SDL 2 (video subsystem only), POSIX pipes and posix_spawn, the C++ standard
// library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/host.h"
#include "platform/host/sdl/window_scale.h"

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
    // fits the screen.
    explicit SdlHost(int scale = kFitScale);
    ~SdlHost() override;

    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    const char* Name() const override { return "sdl"; }
    bool OpenWindow(const WindowDescription& description) override;
    void CloseWindow() override;
    bool HasScreen() const override;
    void Present(const Frame& frame) override;
    void WaitAndDispatch(std::chrono::milliseconds timeout, EventSink& sink) override;
    void Wake() override;
    bool ShowMessageBox(const std::string& caption, const std::string& text) override;
    void EndMessageBox() override;
    void Raise() override;
    void Report(const DeviceEvent& event) override;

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
