// SDL host: the device's screen in a real desktop window.
//
// What it does: opens one resizable desktop window with the device window's title and icon,
// shows the 240 x 320 RGB 565 screen scaled by the largest whole factor that fits (the window
// opens at WAVECYCLE_SCALE), centred with black bars, nearest-neighbour; turns the left mouse
// button into the pen (a press outside the picture is dropped with its motion and release),
// keys into the device's virtual-key codes and the close button into OnClose. A device window
// minimised or restored minimises or restores the desktop window; Raise brings it forward.
// Presenting goes through the window surface with SDL's framebuffer acceleration off, scaled
// by hand through an RGB 565 lookup, and skips frames identical to the one on screen.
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

namespace host {

inline constexpr int kDefaultScale = 2;
inline constexpr int kMinScale = 1;
inline constexpr int kMaxScale = 8;

// The value of WAVECYCLE_SCALE: null or empty gives the default; a whole number from 1 to 8 is
// taken; anything else gives the default and, in *error, a message saying why.
int ParseScale(const char* value, std::string* error);

class SdlHost final : public Host {
  public:
    // Counts of what the presenting did, for tests and measurements.
    struct Stats {
        std::uint64_t framesDrawn = 0;    // frames that reached the window
        std::uint64_t framesSkipped = 0;  // frames identical to the one already shown
        std::uint64_t repaints = 0;       // whole-window repaints (open, expose, resize)
    };

    // scale outside 1..8 is taken as the default.
    explicit SdlHost(int scale = kDefaultScale);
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
