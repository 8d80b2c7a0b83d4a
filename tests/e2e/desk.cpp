#include "desk.h"

#include <X11/Xlib.h>

#include "tests/platform/sdl/x_display.h"

namespace e2e {
namespace {

Display* AsDisplay(void* display) {
    return static_cast<Display*>(display);
}

}  // namespace

Desk::Desk(const std::string& display) {
    // The helper's client sets Xlib up for threads and ignores errors about windows that went
    // away; both have to happen before this connection opens.
    const xtest::Client setUp(display);
    m_display = XOpenDisplay(display.c_str());
}

Desk::~Desk() {
    if (m_display != nullptr) {
        XCloseDisplay(AsDisplay(m_display));
    }
}

unsigned long Desk::Cover(unsigned long target) {
    Display* display = AsDisplay(m_display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, target, &attributes)) {
        return 0;
    }
    // No window manager runs, so a top-level window's position is its place on the screen.
    const Window cover =
        XCreateSimpleWindow(display, DefaultRootWindow(display), attributes.x, attributes.y,
                            static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), 0, 0x00FF00, 0x00FF00);
    XMapRaised(display, cover);
    XSync(display, False);
    return cover;
}

bool Desk::IsAbove(unsigned long upper, unsigned long lower) {
    Display* display = AsDisplay(m_display);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        return false;
    }
    // Bottom first.
    int upperAt = -1;
    int lowerAt = -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == upper) {
            upperAt = static_cast<int>(i);
        }
        if (children[i] == lower) {
            lowerAt = static_cast<int>(i);
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

void Desk::WatchCreations() {
    Display* display = AsDisplay(m_display);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, True);  // events from before the watch do not count
    m_created = 0;
}

int Desk::CreationsSeen() {
    Display* display = AsDisplay(m_display);
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify) {
            ++m_created;
        }
    }
    return m_created;
}

}  // namespace e2e
