// A private X server for the desktop window's tests, and what the tests ask of it: find a
// window by title, read its pixels, ask it to close, drive the pointer and keys (xdotool).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace xtest {

// True when an executable of that name is on PATH.
bool OnPath(const std::string& program);

// A socket at the abstract address that an X server on a display (":N") listens at, Linux's
// first choice: bound there, which takes the number, or connected to it. -1 when that fails.
enum class DisplaySocketUse { Bind, Connect };
int OpenDisplaySocket(const std::string& display, DisplaySocketUse use);

// Xvfb on a display number it picks itself (-displayfd), without TCP; stopped when destroyed.
class Xvfb {
  public:
    // Null, with the reason in *error, when the server cannot be started within a few seconds.
    // Leaves this process and its children without a session bus (call it before starting
    // threads): SDL would have dbus-launch start one on the private display, and its files
    // would outlive the test in XDG_RUNTIME_DIR.
    // screen: Xvfb's -screen 0 value, WIDTHxHEIGHTxDEPTH.
    static std::unique_ptr<Xvfb> Start(std::string* error,
                                       const std::string& screen = "2048x2048x24");
    ~Xvfb();

    const std::string& Display() const { return m_display; }  // ":N"
    pid_t Pid() const { return m_pid; }
    // Ends the server with that signal, as a session that closes or a crash would, and waits
    // for it; false when it is still there after the limit. The display number stays this
    // object's until it is destroyed: a program that had not yet connected must find nobody
    // there, not another test's server that took the number.
    bool Stop(int signalNumber, std::chrono::milliseconds limit);

  private:
    Xvfb(pid_t pid, std::string display) : m_pid(pid), m_display(std::move(display)) {}
    pid_t m_pid;
    std::string m_display;
    int m_numberHold = -1;  // a socket bound to the display's name once the server has gone
};

// Pixels of a window as 0xRRGGBB, row after row.
struct Snapshot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t At(int x, int y) const {
        return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)];
    }
};

// A client connection of the test's own, separate from the host's.
class Client {
  public:
    explicit Client(const std::string& display);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool Connected() const { return m_display != nullptr; }
    // A top-level window with that exact title; 0 when none appears within the timeout.
    unsigned long FindWindow(const std::string& title, std::chrono::milliseconds timeout);
    bool Exists(unsigned long window);
    // _NET_WM_NAME, else WM_NAME.
    std::string Title(unsigned long window);
    // The window a dialog says it belongs to (WM_TRANSIENT_FOR); 0 when none.
    unsigned long TransientFor(unsigned long window);
    bool Size(unsigned long window, int* width, int* height);
    // The smallest size the window asks a window manager for (WM_NORMAL_HINTS); false when it
    // asks for none.
    bool MinimumSize(unsigned long window, int* width, int* height);
    bool Read(unsigned long window, Snapshot* snapshot);
    // What a window manager sends when the user clicks the close button.
    bool SendDeleteWindow(unsigned long window);
    // Paints over the window's contents and then asks it to repaint (an Expose event), as
    // when another window that covered it goes away.
    bool SpoilAndExpose(unsigned long window);
    // The window's icon (_NET_WM_ICON, the first image), pixels 0xAARRGGBB.
    bool Icon(unsigned long window, int* width, int* height, std::vector<std::uint32_t>* argb);
    // The root window's _NET_WORKAREA, as a window manager with a panel sets it; a width of 0
    // removes it. XSync'd, so the next client that asks sees it.
    bool SetWorkArea(int x, int y, int width, int height);

  private:
    void* m_display = nullptr;  // Display*; Xlib stays out of the tests' headers
};

// Runs xdotool with the arguments (a shell word list); true when it exits with 0.
bool Xdotool(const std::string& arguments);

}  // namespace xtest
