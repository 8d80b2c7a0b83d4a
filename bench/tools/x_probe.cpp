// Measures a program's window from outside, on the X server in DISPLAY:
//   x_probe first-paint NAME COMMAND...   starts COMMAND, prints the ms until a window named
//                                         NAME shows more than one colour down its middle
//                                         column, then ends it
//   x_probe clicks NAME COUNT X Y         raises the window, clicks COUNT times at its point
//                                         (X, Y), each at a random moment, and prints each
//                                         click's ms until its pixels change (one line each)
// Clicks are synthetic (XTest, loaded at run time: only its runtime library is installed).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

Window FindNamed(Display* display, Window window, const char* name) {
    char* found = nullptr;
    if (XFetchName(display, window, &found) != 0 && found != nullptr) {
        const bool same = std::strcmp(found, name) == 0;
        XFree(found);
        XWindowAttributes attributes{};
        if (same && XGetWindowAttributes(display, window, &attributes) != 0 &&
            attributes.map_state == IsViewable) {
            return window;
        }
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) {
        return 0;
    }
    Window result = 0;
    for (unsigned int i = 0; i < count && result == 0; ++i) {
        result = FindNamed(display, children[i], name);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return result;
}

// Pixels of the window's columns [left, left + width) (width 0: all), every `step`-th one
// each way; empty when they cannot be read.
std::vector<unsigned long> Pixels(Display* display, Window window, int left = 0, int width = 0,
                                  int step = 1) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.width <= left) {
        return {};
    }
    const int columns = width > 0 ? std::min(width, attributes.width - left) : attributes.width;
    XImage* image = XGetImage(display, window, left, 0, static_cast<unsigned>(columns),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {};
    }
    std::vector<unsigned long> pixels;
    for (int y = 0; y < attributes.height; y += step) {
        for (int x = 0; x < columns; x += step) {
            pixels.push_back(XGetPixel(image, x, y));
        }
    }
    XDestroyImage(image);
    return pixels;
}

bool Flat(const std::vector<unsigned long>& pixels) {
    for (unsigned long p : pixels) {
        if (p != pixels.front()) {
            return false;
        }
    }
    return true;
}

int FirstPaint(Display* display, const char* name, char** command) {
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        _exit(127);
    }
    double ms = -1;
    Window window = 0;
    while (MsSince(start) < 10000) {
        if (window == 0) {
            window = FindNamed(display, DefaultRootWindow(display), name);
        }
        if (window != 0) {
            // The middle column only: reading the whole window every half millisecond would
            // keep the X server busy while the program under test waits for its replies.
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, window, &attributes);
            const std::vector<unsigned long> pixels =
                Pixels(display, window, attributes.width / 2, 1);
            if (!pixels.empty() && !Flat(pixels)) {
                ms = MsSince(start);
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    if (ms < 0) {
        std::fprintf(stderr, "x_probe: no picture from %s\n", command[0]);
        return 1;
    }
    std::printf("%.1f\n", ms);
    return 0;
}

int Clicks(Display* display, const char* name, int count, int x, int y) {
    void* xtest = dlopen("libXtst.so.6", RTLD_NOW);
    using Motion = int (*)(Display*, int, int, int, unsigned long);
    using Button = int (*)(Display*, unsigned int, Bool, unsigned long);
    auto motion = xtest ? reinterpret_cast<Motion>(dlsym(xtest, "XTestFakeMotionEvent")) : nullptr;
    auto button = xtest ? reinterpret_cast<Button>(dlsym(xtest, "XTestFakeButtonEvent")) : nullptr;
    if (motion == nullptr || button == nullptr) {
        std::fprintf(stderr, "x_probe: libXtst.so.6 is missing\n");
        return 2;
    }
    Window window = 0;
    const Clock::time_point wait = Clock::now();
    while (window == 0 && MsSince(wait) < 10000) {
        window = FindNamed(display, DefaultRootWindow(display), name);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (window == 0) {
        std::fprintf(stderr, "x_probe: no window %s\n", name);
        return 1;
    }
    // Another window may lie over it; the raised window repaints within the first pause.
    XRaiseWindow(display, window);
    XSync(display, False);
    int rootX = 0;
    int rootY = 0;
    Window ignored = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY,
                          &ignored);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> pause(50, 450);
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        // A column through the click: a tap on a toggle moves the strips across it.
        const std::vector<unsigned long> before = Pixels(display, window, x, 1);
        motion(display, -1, rootX, rootY, 0);
        button(display, 1, True, 0);
        button(display, 1, False, 0);
        XFlush(display);
        const Clock::time_point clicked = Clock::now();
        double ms = -1;
        while (MsSince(clicked) < 2000) {
            if (Pixels(display, window, x, 1) != before) {
                ms = MsSince(clicked);
                break;
            }
        }
        if (ms < 0) {
            std::fprintf(stderr, "x_probe: click %d changed nothing\n", i + 1);
            return 1;
        }
        std::printf("%.2f\n", ms);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_probe: no X display\n");
        return 2;
    }
    int result = 2;
    if (argc >= 4 && std::strcmp(argv[1], "first-paint") == 0) {
        result = FirstPaint(display, argv[2], argv + 3);
    } else if (argc == 6 && std::strcmp(argv[1], "clicks") == 0) {
        result =
            Clicks(display, argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    } else {
        std::fprintf(stderr,
                     "usage: x_probe first-paint NAME COMMAND... | clicks NAME COUNT X Y\n");
    }
    XCloseDisplay(display);
    return result;
}
