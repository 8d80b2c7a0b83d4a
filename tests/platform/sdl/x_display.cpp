/*
 * Runs a private Xvfb server for a test and looks at its windows as a second X client would.
 * Xvfb::Start forks the server, learns its display number through a pipe and returns once its
 * socket file exists; that display string is then what a Client connects to. Stop ends the server
 * but keeps its number occupied until the Xvfb object is destroyed, so the object has to outlive
 * any program that may still try the number. The Client methods turn X errors into plain failure
 * results, which depends on the error hook its constructor puts on the connection. They use that
 * connection without checking it, so a test must confirm it is connected first.
 */
#include "x_display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>  // XESetError; it also defines min and max
#undef min
#undef max
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace xtest {
namespace {

using Clock = std::chrono::steady_clock;

// Returning at all is what matters: Xlib ignores the value and the process goes on, where the
// default handler would exit.
int IgnoreXError(Display*, XErrorEvent*) {
    return 0;
}

// Claims every error of the connection it is set on, before the process-wide handler; the
// call that met it returns `*result`, a failure.
int SwallowConnectionError(Display*, xError*, XExtCodes*, int* result) {
    *result = 0;
    // Nonzero tells Xlib that the error has been dealt with, so it is not passed on to the
    // process-wide handler.
    return 1;
}

Display* AsDisplay(void* display) {
    return static_cast<Display*>(display);
}

// Counts the zero bits below the mask's lowest set bit: 0x00FF00 gives 8. An empty mask gives 0;
// without that test the loop would never end.
int MaskShift(unsigned long mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Scales one colour channel to 0..255 whatever its width in the pixel. With the 5-bit mask 0xF800
// the shift is 11 and top is 31, so a raw 31 becomes 255 and a raw 16 becomes 16 * 255 / 31 = 131.
std::uint32_t Channel(unsigned long pixel, unsigned long mask) {
    // An empty mask would make top zero and the division below fail.
    if (mask == 0) {
        return 0;
    }
    const unsigned long value = (pixel & mask) >> MaskShift(mask);
    const unsigned long top = mask >> MaskShift(mask);
    return static_cast<std::uint32_t>(value * 255 / top);
}

// The window's title: _NET_WM_NAME (UTF-8), else WM_NAME.
std::string WindowTitle(Display* display, Window window) {
    std::string title;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units, so at most 4096 bytes of the title are read. A window without
    // the property still gives Success, but with null data.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                           False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        // Only with format 8 is count a number of bytes; other formats are dropped, but their data
        // must be freed all the same.
        if (format == 8) {
            title.assign(reinterpret_cast<const char*>(data), count);
        }
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

}  // namespace

// Walks PATH entry by entry, much as a shell does, and stops at the first executable match. An
// empty entry stands for the current directory.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // With <= the empty entry after a trailing colon is tried too: for "/bin:" start ends up at 5,
    // the size, and substr gives "".
    while (start <= rest.size()) {
        const std::size_t end = rest.find(':', start);
        const std::string dir = rest.substr(start, end == std::string::npos ? end : end - start);
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return false;
}

// Returns a server that is ready for connections, or null with *error set. The number and the
// socket file share one deadline of ten seconds.
std::unique_ptr<Xvfb> Xvfb::Start(std::string* error, const std::string& screen) {
    // Set in the test process itself, so the server and every child started later inherit it,
    // unless they are given another environment.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    if (!OnPath("Xvfb")) {
        *error = "Xvfb is not installed (Debian package xvfb; scripts/setup installs it)";
        return nullptr;
    }
    int fds[2];
    if (pipe(fds) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    // Only the reading end closes on exec. The writing end must stay open in the server, which is
    // told its number on the command line.
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(fds[1]);
    // -displayfd: the server picks a free display number itself and writes it when it is
    // ready, so parallel test processes never race for one.
    const char* argv[] = {"Xvfb",        "-displayfd", fd.c_str(),     "-nolisten", "tcp",
                          "-screen",     "0",          screen.c_str(), "-ardelay",  "250",
                          "-arinterval", "30",         "-noreset",     nullptr};
    // Forked by hand so that the server dies with a test process that is killed.
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        // The setting survives the exec below, so it holds for the server itself.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (devNull >= 0) {
            // The copies made by dup2 do not carry close-on-exec, so they stay open in the server
            // while devNull itself closes.
            dup2(devNull, 1);
            dup2(devNull, 2);
        }
        execvp("Xvfb", const_cast<char* const*>(argv));
        // Reached only if exec fails. _exit skips the exit handlers and stdio buffers copied from
        // the test process; the pipe closes with the child, and the parent reads the end of the
        // file.
        _exit(127);
    }
    if (devNull >= 0) {
        close(devNull);
    }
    // While the parent held this end too, a server that died early would never show as end of
    // file, and the loop below would run to its deadline.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        *error = std::string("cannot start Xvfb: ") + std::strerror(errno);
        return nullptr;
    }
    // From here the object owns the process: each early return below destroys it, and the
    // destructor ends and reaps the server.
    std::unique_ptr<Xvfb> server(new Xvfb(pid, ""));
    std::string number;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    // The number may arrive in pieces, so only the newline marks it as complete.
    while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        // A timeout or an interrupted poll just goes back to the deadline check.
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buffer[32];
        const ssize_t count = read(fds[0], buffer, sizeof buffer);
        if (count <= 0) {
            break;  // the server ended before it was ready
        }
        number.append(buffer, static_cast<std::size_t>(count));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        *error = "Xvfb did not become ready";
        return nullptr;
    }
    // "99\n" becomes "99", which gives the display ":99" and the socket /tmp/.X11-unix/X99.
    number.resize(number.find('\n'));
    server->m_display = ":" + number;
    const std::string socket = "/tmp/.X11-unix/X" + number;
    struct stat info;
    while (stat(socket.c_str(), &info) != 0) {
        if (Clock::now() > deadline) {
            *error = "Xvfb's socket " + socket + " did not appear";
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return server;
}

// Binds or connects a display's socket in Linux's abstract namespace, where a name disappears with
// its last descriptor and leaves no file behind. The display must start with its colon, as in
// ":99". Returns -1 on failure; otherwise the caller owns the descriptor.
int OpenDisplaySocket(const std::string& display, DisplaySocketUse use) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const std::string name = "/tmp/.X11-unix/X" + display.substr(1);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zero byte left at sun_path[0] marks the name as abstract. Such names have no terminator,
    // so the length below counts that byte and the name exactly.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const auto* at = reinterpret_cast<const sockaddr*>(&address);
    if ((use == DisplaySocketUse::Bind ? bind(fd, at, length) : connect(fd, at, length)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends the signal and waits up to `limit` for the process to end. False leaves m_pid set, so Stop
// can be called again and the destructor still ends the server. The held socket is bound but never
// listens, which is why a late connection to it is refused.
bool Xvfb::Stop(int signalNumber, std::chrono::milliseconds limit) {
    if (m_pid <= 0) {
        return true;
    }
    kill(m_pid, signalNumber);
    // The display's socket is bound the moment the server lets go of it: another test's server
    // started meanwhile (-displayfd takes the lowest number it can bind) must not get the number
    // of one a program under test may still come to, which is refused there instead.
    const auto deadline = Clock::now() + limit;
    for (;;) {
        if (m_numberHold < 0) {
            m_numberHold = OpenDisplaySocket(m_display, DisplaySocketUse::Bind);
        }
        // Zero means the server still runs. Its pid, or -1 when there is nothing to wait for, ends
        // the loop.
        if (waitpid(m_pid, nullptr, WNOHANG) != 0) {
            // Its sockets were closed before it could be reaped.
            if (m_numberHold < 0) {
                m_numberHold = OpenDisplaySocket(m_display, DisplaySocketUse::Bind);
            }
            break;
        }
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The pid is reaped and may be reused by the system, so neither Stop nor the destructor may
    // signal it again.
    m_pid = -1;
    return true;
}

// Gives the number back, then asks a running server to end. After three seconds it is killed, and
// the last waitpid blocks so that no zombie remains.
Xvfb::~Xvfb() {
    if (m_numberHold >= 0) {
        close(m_numberHold);
    }
    if (m_pid <= 0) {
        return;
    }
    kill(m_pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Client::Client(const std::string& display) {
    // The host's SDL and this client may use Xlib from different threads.
    static std::once_flag once;
    // XInitThreads has to come before other Xlib calls. Both settings belong to the process, so
    // one Client makes them for all.
    std::call_once(once, [] {
        XInitThreads();
        XSetErrorHandler(IgnoreXError);
    });
    m_display = XOpenDisplay(display.c_str());
    // An SDL host in this process swaps the process-wide handler and puts Xlib's default back
    // when it ends, which exits on the first error: asking after a window that has gone must
    // stay a false answer, so this connection's errors are claimed before that handler.
    if (m_display != nullptr) {
        // Nothing is asked of the server here: XAddExtension only reserves an extension slot on
        // this connection, and XESetError needs its number to attach the hook.
        if (XExtCodes* codes = XAddExtension(AsDisplay(m_display))) {
            XESetError(AsDisplay(m_display), codes->extension, SwallowConnectionError);
        }
    }
}

Client::~Client() {
    if (m_display != nullptr) {
        XCloseDisplay(AsDisplay(m_display));
    }
}

// Looks for a viewable window with exactly this title among the direct children of the root, every
// 20 ms until the timeout. At least one pass is made even with a zero timeout; 0 means not found.
unsigned long Client::FindWindow(const std::string& title, std::chrono::milliseconds timeout) {
    Display* display = AsDisplay(m_display);
    const auto deadline = Clock::now() + timeout;
    do {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && found == 0; ++i) {
                XWindowAttributes attributes;
                // A window may vanish between the tree query and these calls; it then counts as no
                // match.
                if (WindowTitle(display, children[i]) == title &&
                    XGetWindowAttributes(display, children[i], &attributes) &&
                    attributes.map_state == IsViewable) {
                    found = children[i];
                }
            }
            if (children != nullptr) {
                XFree(children);
            }
        }
        if (found != 0) {
            return found;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < deadline);
    return 0;
}

std::string Client::Title(unsigned long window) {
    return WindowTitle(AsDisplay(m_display), window);
}

bool Client::Exists(unsigned long window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(AsDisplay(m_display), window, &attributes) != 0;
}

// Returns 0 when the window names no owner.
unsigned long Client::TransientFor(unsigned long window) {
    Window owner = 0;
    if (!XGetTransientForHint(AsDisplay(m_display), window, &owner)) {
        return 0;
    }
    return owner;
}

bool Client::Size(unsigned long window, int* width, int* height) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(AsDisplay(m_display), window, &attributes)) {
        return false;
    }
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

// False when the window has no size hints or they set no minimum; width and height are then left
// alone.
bool Client::MinimumSize(unsigned long window, int* width, int* height) {
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(AsDisplay(m_display), window, &hints, &supplied) ||
        (hints.flags & PMinSize) == 0) {
        return false;
    }
    *width = hints.min_width;
    *height = hints.min_height;
    return true;
}

// Copies the window's pixels row by row, as 0xRRGGBB. The snapshot is not touched until the image
// has been fetched, so a failure keeps its old content.
bool Client::Read(unsigned long window, Snapshot* snapshot) {
    Display* display = AsDisplay(m_display);
    int width = 0;
    int height = 0;
    if (!Size(window, &width, &height) || width <= 0 || height <= 0) {
        return false;
    }
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    snapshot->width = width;
    snapshot->height = height;
    snapshot->rgb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Pixel (3, 2) of a window 640 wide lands at 2 * 640 + 3 = 1283.
            snapshot->rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(x)] = (Channel(pixel, image->red_mask) << 16) |
                                                         (Channel(pixel, image->green_mask) << 8) |
                                                         Channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return true;
}

// Asks the window to close the way a window manager does. True means the event was sent, not that
// the program has acted on it.
bool Client::SendDeleteWindow(unsigned long window) {
    Display* display = AsDisplay(m_display);
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return sent != 0;
}

// Paints over the window and then sends it an Expose event, so a later Read shows whether the
// program redrew its picture.
bool Client::SpoilAndExpose(unsigned long window) {
    Display* display = AsDisplay(m_display);
    int width = 0;
    int height = 0;
    if (!Size(window, &width, &height)) {
        return false;
    }
    XGCValues values;
    values.foreground = 0x00FF00;
    GC gc = XCreateGC(display, window, GCForeground, &values);
    XFillRectangle(display, window, gc, 0, 0, static_cast<unsigned>(width),
                   static_cast<unsigned>(height));
    XFreeGC(display, gc);
    XEvent event;
    // The zeroed count also says that no further Expose events follow, which programs often wait
    // for before they redraw.
    std::memset(&event, 0, sizeof event);
    event.xexpose.type = Expose;
    event.xexpose.window = window;
    event.xexpose.width = width;
    event.xexpose.height = height;
    const Status sent = XSendEvent(display, window, False, ExposureMask, &event);
    // Waits until the server has handled the fill and the event; the program's redraw may still
    // come later.
    XSync(display, False);
    return sent != 0;
}

// Sets the work area on the root window, where a window manager would publish it. A width of zero
// or less removes the property.
bool Client::SetWorkArea(int x, int y, int width, int height) {
    Display* display = AsDisplay(m_display);
    const Window root = DefaultRootWindow(display);
    const Atom workArea = XInternAtom(display, "_NET_WORKAREA", False);
    if (width <= 0) {
        XDeleteProperty(display, root, workArea);
    } else {
        // Format 32 properties are handed over as longs.
        const long area[] = {x, y, width, height};
        XChangeProperty(display, root, workArea, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(area), 4);
    }
    return XSync(display, False) != 0;
}

// Reads the first icon of the property: width, height, then one ARGB value per pixel. On failure
// argb keeps its content, though width and height may already be written.
bool Client::Icon(unsigned long window, int* width, int* height, std::vector<std::uint32_t>* argb) {
    Display* display = AsDisplay(m_display);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
    if (XGetWindowProperty(display, window, icon, 0, 1 << 20, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success ||
        data == nullptr) {
        return false;
    }
    // Format 32 properties come back as longs.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    // The two size values must be there before they are read, and count - 2 below must not wrap.
    bool ok = format == 32 && count >= 2;
    if (ok) {
        *width = static_cast<int>(values[0]);
        *height = static_cast<int>(values[1]);
        const unsigned long pixels = values[0] * values[1];
        // A 32 by 32 icon needs 1024 pixels, so count must be at least 1026. Values after them,
        // such as further icon sizes, are ignored.
        ok = pixels <= count - 2;
        if (ok) {
            argb->clear();
            for (unsigned long i = 0; i < pixels; ++i) {
                argb->push_back(static_cast<std::uint32_t>(values[2 + i]));
            }
        }
    }
    XFree(data);
    return ok;
}

// Waits for xdotool to finish; true only if it exits with 0. The shell splits the arguments, so a
// caller must quote a title that contains spaces.
bool Xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace xtest
