// The seam between the device stand-in and the desktop.
//
// One host is active per process. The platform talks to it from the device's main thread (the
// thread that owns the windows) except where a call says "any thread". The seam's own null
// host serves until a backend is installed; select/ picks one from the environment. Backends:
//   sdl/       a real desktop window (the default)
//   headless/  no window; frames kept in memory, optionally written to a PNG
//   scripted/  for tests: injects pen, key and close events, records frames and device state
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace host {

inline constexpr int kScreenWidth = 240;
inline constexpr int kScreenHeight = 320;

// One device screen: RGB 565 words, row after row, no padding.
struct Frame {
    std::array<std::uint16_t, kScreenWidth * kScreenHeight> pixels{};

    std::uint16_t At(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * kScreenWidth + x];
    }
};

// A frame's pixels wherever they are kept.
using FramePixels = std::span<const std::uint16_t, kScreenWidth * kScreenHeight>;

// An RGB 565 value's channels widened to 8 bits by repeating their top bits, so that white
// stays 255 and black 0. Every host that shows or writes frames widens them so.
struct Rgb888 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

constexpr Rgb888 WidenRgb565(std::uint16_t value) {
    const unsigned r = (value >> 11) & 0x1F;
    const unsigned g = (value >> 5) & 0x3F;
    const unsigned b = value & 0x1F;
    return Rgb888{static_cast<std::uint8_t>(r << 3 | r >> 2),
                  static_cast<std::uint8_t>(g << 2 | g >> 4),
                  static_cast<std::uint8_t>(b << 3 | b >> 2)};
}

// Straight RGBA pixels (0xAARRGGBB), row after row.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

enum class PenAction { Down, Up, Move };

struct PenEvent {
    PenAction action;
    int x;  // device screen coordinates, 0..239
    int y;  // 0..319
};

struct KeyEvent {
    bool down;
    std::uint32_t virtualKey;  // the device's virtual-key code
    bool repeat;               // an automatic repeat of a key already down
};

// What the host hands to the device. Called on the main thread, from inside WaitAndDispatch.
class EventSink {
  public:
    virtual ~EventSink() = default;
    virtual void OnPen(const PenEvent& event) = 0;
    virtual void OnKey(const KeyEvent& event) = 0;
    // The desktop asked the program to close (window close button, SIGINT, SIGTERM, SIGHUP).
    virtual void OnClose() = 0;
};

// Device state that the platform reports as it changes. The scripted host records it for
// tests; a desktop host may mirror some of it (a minimised device window minimises the window).
enum class DeviceChange {
    WindowShown,  // text: title
    WindowHidden,
    WindowMinimised,
    WindowRestored,
    WindowMoved,  // a..d: x, y, width, height
    WindowDestroyed,
    Foreground,     // text: title of the new foreground window (empty: none)
    FullScreen,     // a: the SHFullScreen state flags
    TaskbarShown,   // text: the taskbar's class name
    TaskbarHidden,  // text: the taskbar's class name
};

struct DeviceEvent {
    DeviceChange change;
    std::uintptr_t window = 0;  // the device window's handle value, 0 when none
    std::string text;           // UTF-8
    long a = 0, b = 0, c = 0, d = 0;
};

// What the desktop did to the run, for the program's last word and its exit status.
enum class DisplayTrouble {
    None,
    Missing,   // no window could be opened for want of a display
    Lost,      // the display went away under the open window; the device was asked to close
    Unusable,  // a display answered, but the window cannot be drawn on it (TroubleReason says why)
};

// The program's one line for a lost display, wherever the loss ends the process.
inline constexpr char kDisplayLostLine[] =
    "wavecycle: the display went away; the run was ended as its window's close button ends it\n";

struct WindowDescription {
    std::string title;  // UTF-8
    Image icon;         // may be empty
};

// A host's whole wait while it is idle: until one of these is readable (see IdleWait).
struct IdleDescriptors {
    static constexpr int kMost = 2;
    std::array<int, kMost> fds{-1, -1};
    int count = 0;  // 0: the host's wait is more than a poll
};

class Host {
  public:
    virtual ~Host() = default;

    virtual const char* Name() const = 0;

    // The device's first visible top-level window appeared. False when no desktop window can
    // be shown (no display); the device goes on without a screen.
    virtual bool OpenWindow(const WindowDescription& description) = 0;
    // The device's last top-level window is gone.
    virtual void CloseWindow() = 0;
    // Any thread. True while there is a screen to present to.
    virtual bool HasScreen() const = 0;

    // Any thread. A finished frame, copied; shown by the main thread (at once where the
    // backend needs no main thread). Wakes a WaitAndDispatch in progress.
    virtual void Present(FramePixels pixels) = 0;
    void Present(const Frame& frame) { Present(FramePixels(frame.pixels)); }

    // Main thread. Waits until a desktop event arrives, Wake() is called or the timeout
    // passes (timeout 0: look once without blocking), hands what arrived to the sink, and
    // shows a frame that Present left pending. Costs no CPU while it waits.
    virtual void WaitAndDispatch(std::chrono::milliseconds timeout, EventSink& sink) = 0;
    // Any thread, async-signal-safe where the backend says so. Makes the current or the next
    // WaitAndDispatch return at once (a wake is never lost).
    virtual void Wake() = 0;
    // Main thread, after a WaitAndDispatch that came to its time-out. Until the host is next
    // called (HostCalls moves), all that can give it work shows on these descriptors: the next
    // wait may poll them alone, and call WaitAndDispatch once one is readable. A host whose
    // wait does more has none.
    virtual IdleDescriptors IdleWait() { return {}; }

    // Main thread. A modal error box with caption and text (UTF-8), returning when closed.
    // False when no box can be shown; the platform then writes both to stderr.
    virtual bool ShowMessageBox(const std::string& caption, const std::string& text) = 0;
    // Any thread. Closes the box that ShowMessageBox is showing, which then returns (a close
    // signal came, and the run is to get to its end); nothing when no box is shown.
    virtual void EndMessageBox() {}

    // Main thread. Bring the desktop window to the front and restore it if minimised (a
    // second instance asked the running one to come forward).
    virtual void Raise() = 0;

    // Main thread. Device state as it changes.
    virtual void Report(const DeviceEvent& event) { (void)event; }

    // Main thread. Writes the screen as the window shows it (the device screen at the window's
    // factor, without bars) as a PNG into a new file at `path`. Exists when a file is there
    // (nothing is written over it); Failed with the reason in *why.
    enum class Saved { Written, Exists, Failed };
    virtual Saved SaveScreen(const std::string& path, std::string* why) {
        (void)path;
        if (why != nullptr)
            *why = "there is no screen to save";
        return Saved::Failed;
    }
    // Main thread. A word for the user in the window's title after its own, for a few seconds.
    virtual void ShowNotice(const std::string& text) { (void)text; }

    // Any thread. Whether the desktop failed the run so far, and how.
    virtual DisplayTrouble Trouble() const { return DisplayTrouble::None; }
    // Any thread. For DisplayTrouble::Unusable, the cause in a few words; else empty.
    virtual std::string TroubleReason() const { return {}; }
};

// The process's host. Until one is installed, the null host (null_host.h) serves.
Host& ActiveHost();
// Moves at every ActiveHost() and at every install, on any thread.
std::uint64_t HostCalls();
// Installs a host for the rest of the process (or until the next call); returns the old one.
// Wakes made through WakeActiveHost have all returned by then, so the old one may be
// destroyed at once.
std::unique_ptr<Host> InstallHost(std::unique_ptr<Host> host);
// Any thread: ActiveHost().Wake(), safe against a host being installed meanwhile.
void WakeActiveHost();
// Any thread: ActiveHost().EndMessageBox(), as safe.
void EndActiveMessageBox();

}  // namespace host
