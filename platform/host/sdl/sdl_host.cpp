// The SDL host's window and its events: opening and closing the window, the wait that turns
// desktop events into the device's, presenting on the main thread, the error box's process.
#include "platform/host/sdl/sdl_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/host/sdl/display_loss.h"
#include "platform/host/sdl/framebuffer.h"
#include "platform/host/sdl/message_box.h"
#include "platform/host/sdl/start_environment.h"
#include "platform/host/sdl/wake_pipe.h"
#include "platform/host/sdl/window_picture.h"
#include "platform/host/sdl/x11_wait.h"
#include "platform/posix/deadline.h"

// Xlib (through SDL_syswm.h) defines None, which DisplayTrouble::None would meet.
#undef None

namespace host {

namespace {

// A first frame takes a millisecond or two; this bounds only a device that draws none.
constexpr std::chrono::milliseconds kFirstFrameWait{50};

// Device virtual-key codes for the keys the device has; 0 for the others.
std::uint32_t VirtualKeyFor(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<std::uint32_t>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<std::uint32_t>('0' + (key - SDLK_0));
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return static_cast<std::uint32_t>(0x70 + (key - SDLK_F1));
    }
    switch (key) {
        case SDLK_LEFT:
            return 0x25;
        case SDLK_UP:
            return 0x26;
        case SDLK_RIGHT:
            return 0x27;
        case SDLK_DOWN:
            return 0x28;
        case SDLK_PAGEUP:
            return 0x21;
        case SDLK_PAGEDOWN:
            return 0x22;
        case SDLK_HOME:
            return 0x24;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return 0x11;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return 0x0D;
        case SDLK_ESCAPE:
            return 0x1B;
        case SDLK_SPACE:
            return 0x20;
        case SDLK_BACKSPACE:
            return 0x08;
        case SDLK_TAB:
            return 0x09;
        default:
            return 0;
    }
}

}  // namespace

struct SdlHost::Impl {
    Impl(int scaleValue, bool wholeRunValue)
        : wholeRun(wholeRunValue),
          requestedScale(scaleValue >= kMinScale && scaleValue <= kMaxScale ? scaleValue
                                                                            : kFitScale),
          scale(requestedScale),
          latest(std::make_unique<Frame>()),
          wakePipe([this] { Forward(); }) {}

    // For the program, the end of the run: everything is saved by now.
    ~Impl() {
        if (wholeRun) {
            display_loss::RunOver();
        }
        CloseWindow();
        if (parked != nullptr && !display_loss::Lost()) {
            SDL_DestroyWindow(parked);
            SDL_Quit();
        }
        parked = nullptr;
    }

    // --- waking ---

    // From the wake pipe's thread: hands a wake to whichever wait the main thread is in, SDL's
    // or the windowless one.
    void Forward() {
        std::lock_guard<std::mutex> lock(mutex);
        if (stage.load() == Stage::Open) {
            SDL_Event event;
            SDL_zero(event);
            event.type = wakeEventType;
            SDL_PushEvent(&event);
        }
        wakeCondition.notify_all();
    }

    // --- the host's stage ---

    // Where the host is in its life; it changes in Enter only (main thread), and is read from
    // any thread.
    //   Closed    no window: none opened yet, or the last one closed (for the program, parked)
    //   Open      the window shows the device's screen; frames and wakes reach SDL
    //   Missing   the last opening found no desktop display, where an error box has nowhere
    //             to go either (and its process would load X11 again just to find that out)
    //   Unusable  the last opening found a screen it cannot draw on (`unusable` says why);
    //             the error box would meet the same screen
    //   Lost      the display went away under the window: SDL is not called again, and the
    //             host stays here
    enum class Stage : std::uint8_t { Closed, Open, Missing, Unusable, Lost };

    void Enter(Stage next) {
        {
            // Present and the wake pipe's thread look at it under the lock before calling SDL.
            std::lock_guard<std::mutex> lock(mutex);
            stage.store(next);
        }
        if (next != Stage::Open) {
            x11.Forget();
        }
    }

    bool NoDisplay() const {
        const Stage now = stage.load();
        return now == Stage::Missing || now == Stage::Unusable || now == Stage::Lost;
    }

    // --- window (main thread) ---

    bool OpenWindow(const WindowDescription& description) {
        title = description.title;
        if (stage.load() == Stage::Lost) {
            lastError = "the display went away";
            return false;
        }
        if (parked != nullptr) {
            // Closed earlier in this run: the same desktop window again.
            window = parked;
            parked = nullptr;
            FindConnection();
            framebuffer.Reset();
            Enter(Stage::Open);
        }
        if (window != nullptr) {
            SDL_SetWindowTitle(window, description.title.c_str());
            SetIcon(description.icon);
            x11.Talked();
            return true;
        }
        // A 240 x 320 picture needs no GPU; the plain framebuffer keeps an idle program cheap.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // The platform owns SIGINT and SIGTERM, and the device decides what a close means.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        // Every tap is the pen's, also the one that gives the window the desktop focus.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        display_loss::Arm(wholeRun);
        if (!InitDesktopVideo()) {
            return false;
        }
        // Without a display SDL falls back to drivers that show nothing; that is no screen.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
            std::strcmp(driver, "dummy") == 0) {
            lastError = std::string("no desktop display (SDL offers only its \"") +
                        (driver != nullptr ? driver : "none") + "\" video driver)";
            Enter(Stage::Missing);
            SDL_Quit();
            return false;
        }
        const Uint32 type = SDL_RegisterEvents(1);
        if (type == static_cast<Uint32>(-1)) {
            lastError = SDL_GetError();
            SDL_Quit();
            return false;
        }
        const int fitted = FittedScale();
        if (requestedScale == kFitScale) {
            scale = fitted != kFitScale ? fitted : kMinScale;
        } else if (fitted != kFitScale && requestedScale > fitted) {
            std::fprintf(stderr,
                         "wavecycle: WAVECYCLE_SCALE=%d makes a %d x %d window, larger than the "
                         "screen; using %d, the largest that fits.\n",
                         requestedScale, kScreenWidth * requestedScale,
                         kScreenHeight * requestedScale, fitted);
            scale = fitted;
        }
        window = SDL_CreateWindow(description.title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                  SDL_WINDOWPOS_UNDEFINED, kScreenWidth * scale,
                                  kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
        if (window == nullptr) {
            lastError = SDL_GetError();
            SDL_Quit();
            return false;
        }
        // SDL's window surface takes only some of the pixel formats a screen may have (not the
        // 30-bit one, say); a window that could never show a frame is no window.
        if (!Framebuffer::CanDraw(window)) {
            const std::string why = SDL_GetError();
            SDL_SysWMinfo info;
            SDL_VERSION(&info.version);
            if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
                info.info.x11.display != nullptr) {
                Display* display = info.info.x11.display;
                unusable = "its screen is " +
                           std::to_string(DefaultDepth(display, DefaultScreen(display))) +
                           " bits deep, which SDL's window surface cannot draw in: " + why;
            } else {
                unusable = "SDL's window surface cannot draw on its screen: " + why;
            }
            lastError = unusable;
            SDL_DestroyWindow(window);
            window = nullptr;
            Enter(Stage::Unusable);
            SDL_Quit();
            return false;
        }
        Framebuffer::PrefaultSurface(window);
        lastError.clear();
        display_loss::Cover(window);
        FindConnection();
        minimumSizePending = true;
        firstFrameDue = posix::DeadlineAfter(kFirstFrameWait);
        SetIcon(description.icon);
        // No text is typed into the device; spare the input method machinery.
        SDL_StopTextInput();
        {
            std::lock_guard<std::mutex> lock(mutex);
            wakeEventType = type;
            mainThread = std::this_thread::get_id();
        }
        framebuffer.Reset();
        penDown = false;
        Enter(Stage::Open);
        // The newest frame, also one presented before the window opened (black before any).
        PaintFirst();
        return true;
    }

    // Before any frame the window is black, filled by the X server from a request of a few
    // bytes: drawing black through the window surface would send the whole picture and wait
    // for it, in the way of the first frame. Until a frame is presented latestShown stays
    // false, so the first one is drawn whole; one that comes meanwhile is drawn after the fill.
    void PaintFirst() {
        bool presented = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            presented = latestShown;
        }
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        int width = 0;
        int height = 0;
        SDL_GetWindowSizeInPixels(window, &width, &height);
        const SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (presented || x11.XDisplay() == nullptr || surface == nullptr ||
            surface->format == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
            info.subsystem != SDL_SYSWM_X11 || width <= 0 || height <= 0) {
            Repaint();
            return;
        }
        XGCValues values{};
        // Black as the surface writes it, in the window's pixel format.
        values.foreground = SDL_MapRGB(surface->format, 0, 0, 0);
        GC black = XCreateGC(x11.XDisplay(), info.info.x11.window, GCForeground, &values);
        XFillRectangle(x11.XDisplay(), info.info.x11.window, black, 0, 0,
                       static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFreeGC(x11.XDisplay(), black);
        XFlush(x11.XDisplay());
        x11.Talked();
    }

    // On X11 the main thread waits on the server connection and the wake pipe itself, so that
    // a time-out with nothing pending costs one poll and no trip through SDL's event pump.
    // Elsewhere it waits inside SDL, and the wake pipe's thread pushes SDL events to wake it.
    void FindConnection() {
        if (!x11.Find(window, wakePipe)) {
            wakePipe.StartForwarding();
        }
    }

    // The window opens on the first display (its position is left to the desktop). The usable
    // area leaves out panels and docks; where SDL cannot tell it, the whole display is taken,
    // and where it knows nothing at all kFitScale, for the caller's choice (the smallest
    // factor fits any screen).
    static int FittedScale() {
        SDL_Rect area{};
        if (SDL_GetDisplayUsableBounds(0, &area) != 0 && SDL_GetDisplayBounds(0, &area) != 0) {
            return kFitScale;
        }
        return FitScale(area.w, area.h);
    }

    // Left to itself SDL would go on from X11 and Wayland to the console's DRM driver, which
    // takes over the whole screen (or stalls without a seat); a desktop window wants neither.
    // A driver the user names in SDL_VIDEODRIVER is still honoured.
    bool InitDesktopVideo() {
        const NoSessionBusStarted bus;
        const NoComposeTable compose;
        const CLocaleInputMethod inputMethodLocale;
        const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
        std::vector<std::string> drivers = chosen != nullptr && *chosen != '\0'
                                               ? std::vector<std::string>{chosen}
                                               : std::vector<std::string>{"x11"};
        if (drivers.size() == 1 && drivers[0] == "x11" && WaylandMayAnswer()) {
            drivers.push_back("wayland");
        }
        std::string errors;
        for (const std::string& driver : drivers) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
                return true;
            }
            errors += (errors.empty() ? "" : "; ") + driver + ": " + SDL_GetError();
            SDL_Quit();
        }
        lastError = "no desktop display (" + errors + ")";
        Enter(Stage::Missing);
        return false;
    }

    // Where libwayland would find no display it says so on stderr in its own words ("error:
    // XDG_RUNTIME_DIR is invalid..."), which tells the user nothing; it is not asked then.
    static bool WaylandMayAnswer() {
        const char* name = SDL_getenv("WAYLAND_DISPLAY");
        const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
        return (name != nullptr && name[0] == '/') || (runtime != nullptr && runtime[0] == '/');
    }

    // The display went away: SDL, whose video state now rests on a dead connection, is not
    // called again (not even to close the window), and the device is asked to close.
    void LoseDisplay(EventSink& sink) {
        window = nullptr;
        Enter(Stage::Lost);
        sink.OnClose();
    }

    // For the program the desktop window stays, parked, until the host goes after the run's
    // last save: SDL waits for the server while it hides a window, and a server that goes away
    // meanwhile would keep it waiting for ever with the dates unsaved.
    void CloseWindow() {
        if (window == nullptr) {
            return;
        }
        Enter(Stage::Closed);
        if (wholeRun) {
            parked = window;
        } else if (!display_loss::Lost()) {
            SDL_DestroyWindow(window);
            SDL_Quit();
        }
        window = nullptr;
    }

    void SetIcon(const Image& icon) {
        if (icon.width <= 0 || icon.height <= 0 || icon.width > 1024 || icon.height > 1024 ||
            icon.argb.size() !=
                static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height)) {
            return;
        }
        // SDL only reads the pixels while it copies them into the window's icon.
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<std::uint32_t*>(icon.argb.data()), icon.width, icon.height, 32,
            icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surface != nullptr) {
            SDL_SetWindowIcon(window, surface);
            SDL_FreeSurface(surface);
        }
    }

    // --- presenting (main thread) ---

    // True when a frame went to the window (and so to the X server). The rows are written
    // under the lock, since the frame thread may present the next frame into the same pixels;
    // the X server is only asked to show them after it.
    bool FramePending() {
        std::lock_guard<std::mutex> lock(mutex);
        return !rowsToDraw.Empty();
    }

    bool PresentPending() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (rowsToDraw.Empty()) {
                return false;
            }
            if (!framebuffer.WriteRows(window, latest->pixels, rowsToDraw)) {
                // Not on screen: the same frame presented again must not be taken as shown.
                latestShown = false;
            }
            rowsToDraw = RowSpan{};
        }
        framebuffer.Show(window);
        SetMinimumSizeOnce();
        return true;
    }

    // The whole window again, bars included: exposed, resized or newly opened.
    void Repaint() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            latestShown = framebuffer.WriteWhole(window, latest->pixels);
            if (latestShown) {
                rowsToDraw = RowSpan{};
            }
        }
        framebuffer.Show(window);
        SetMinimumSizeOnce();
    }

    // SDL sets a minimum size after asking the X server for the window's size hints, and
    // resizes the window to the size it last heard of: once the first frame is on screen,
    // rather than in front of it, and after SDL has taken in what the server told it since.
    void SetMinimumSizeOnce() {
        if (!minimumSizePending || window == nullptr || display_loss::Lost()) {
            return;
        }
        minimumSizePending = false;
        SDL_PumpEvents();
        if (display_loss::Lost()) {
            return;
        }
        SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
        x11.Talked();
    }

    // --- input (main thread) ---

    // Window coordinates to the device point under them.
    DevicePoint ToDevice(int windowX, int windowY) const {
        int windowWidth = 0;
        int windowHeight = 0;
        int pixelWidth = 0;
        int pixelHeight = 0;
        SDL_GetWindowSize(window, &windowWidth, &windowHeight);
        SDL_GetWindowSizeInPixels(window, &pixelWidth, &pixelHeight);
        return MapToDevice(windowX, windowY, windowWidth, windowHeight, pixelWidth, pixelHeight);
    }

    // True when something reached the sink.
    bool Handle(const SDL_Event& event, EventSink& sink) {
        switch (event.type) {
            case SDL_MOUSEBUTTONDOWN: {
                if (event.button.button != SDL_BUTTON_LEFT || penDown) {
                    return false;
                }
                const DevicePoint point = ToDevice(event.button.x, event.button.y);
                if (!point.inside) {
                    return false;  // outside the device screen: this press is not the pen's
                }
                penDown = true;
                penX = point.x;
                penY = point.y;
                display_loss::InputArrived();
                sink.OnPen({PenAction::Down, point.x, point.y});
                return true;
            }
            case SDL_MOUSEMOTION: {
                if (!penDown || (event.motion.state & SDL_BUTTON_LMASK) == 0) {
                    return false;
                }
                const DevicePoint point = ToDevice(event.motion.x, event.motion.y);
                if (point.x == penX && point.y == penY) {
                    return false;
                }
                penX = point.x;
                penY = point.y;
                sink.OnPen({PenAction::Move, point.x, point.y});
                return true;
            }
            case SDL_MOUSEBUTTONUP: {
                if (event.button.button != SDL_BUTTON_LEFT || !penDown) {
                    return false;
                }
                const DevicePoint point = ToDevice(event.button.x, event.button.y);
                penDown = false;
                sink.OnPen({PenAction::Up, point.x, point.y});
                return true;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const std::uint32_t key = VirtualKeyFor(event.key.keysym.sym);
                if (key == 0) {
                    return false;
                }
                const bool down = event.type == SDL_KEYDOWN;
                display_loss::InputArrived();
                sink.OnKey({down, key, down && event.key.repeat != 0});
                return true;
            }
            case SDL_QUIT:
                sink.OnClose();
                return true;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        sink.OnClose();
                        return true;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        Repaint();
                        return false;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        // A pen never stays down when its button release may go elsewhere.
                        if (penDown) {
                            penDown = false;
                            sink.OnPen({PenAction::Up, penX, penY});
                            return true;
                        }
                        return false;
                    default:
                        return false;
                }
            default:
                return false;
        }
    }

    // The title back once a notice has had its time; the main thread's waits are short.
    void EndNoticeWhenDue() {
        if (noticeShown && window != nullptr && !display_loss::Lost() &&
            posix::SteadyNow() >= noticeEnd) {
            noticeShown = false;
            SetTitle(title);
        }
    }

    // SDL 2 converts a title through the C library's locale, "C" in this program, and for
    // anything beyond ASCII leaves _NET_WM_NAME, which desktops show, as it was (and leaks the
    // conversion): on X both names are written here as UTF-8, as Xutf8SetWMProperties would.
    void SetTitle(const std::string& text) {
        Display* display = x11.XDisplay();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (display == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
            info.subsystem != SDL_SYSWM_X11) {
            SDL_SetWindowTitle(window, text.c_str());
            return;
        }
        const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
        for (const Atom name : {XA_WM_NAME, XInternAtom(display, "_NET_WM_NAME", False)}) {
            XChangeProperty(display, info.info.x11.window, name, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
        }
        XFlush(display);
        x11.Talked();
    }

    void WaitAndDispatch(std::chrono::milliseconds timeout, EventSink& sink) {
        EndNoticeWhenDue();
        WaitAndDispatchEvents(timeout, sink);
        EndNoticeWhenDue();
    }

    // The X11 wait's idle state: what its next wait would do is poll the two descriptors.
    IdleDescriptors IdleWait() {
        if (window == nullptr || firstFrameDue || noticeShown || !x11.Idle() ||
            display_loss::Lost() || wakeRequested.load() || FramePending()) {
            return {};
        }
        return IdleDescriptors{{wakePipe.ReadEnd(), x11.Fd()}, 2};
    }

    // One X11 wait's steps (X11WaitSteps), with the sink that its events go to.
    struct WaitSteps {
        Impl& host;
        EventSink& sink;

        // Stops early once a frame waits: it goes to the window before the events that are
        // left (SDL's handling of a fresh window's map and focus alone takes several round
        // trips), and the pump then goes on.
        Pumped Pump() {
            Pumped pumped;
            SDL_Event event;
            while (!display_loss::Lost() && SDL_PollEvent(&event) == 1) {
                pumped.any = true;
                pumped.handed = host.Handle(event, sink) || pumped.handed;
                if (host.FramePending()) {
                    break;
                }
            }
            return pumped;
        }
        bool FramePending() { return host.FramePending(); }
        bool PresentPending() { return host.PresentPending(); }
        bool Over() { return host.wakeRequested.exchange(false) || host.window == nullptr; }
    };

    // A new window's first frame goes on screen before SDL handles the events of its opening:
    // SDL answers the window's map and focus with round trips to the server (2 ms and more),
    // which would come in front of the first picture. Until the frame comes, a wake or the
    // bound, the first wait looks at the wake pipe only; the events wait in the socket.
    void AwaitFirstFrame(posix::Deadline deadline) {
        if (!firstFrameDue) {
            return;
        }
        const posix::Deadline until = std::min(deadline, *firstFrameDue);
        firstFrameDue.reset();
        while (!FramePending() && !wakeRequested.load() &&
               PollWakeOr(until, wakePipe, -1, nullptr)) {
        }
    }

    void WaitAndDispatchEvents(std::chrono::milliseconds timeout, EventSink& sink) {
        const posix::Deadline deadline = posix::DeadlineAfter(timeout);
        if (window == nullptr && wakePipe.ReadEnd() >= 0) {
            while (!wakeRequested.exchange(false)) {
                if (!PollWakeOr(deadline, wakePipe, -1, nullptr)) {
                    return;
                }
            }
            return;
        }
        if (window == nullptr) {
            std::unique_lock<std::mutex> lock(mutex);
            const auto woken = [this] { return wakeRequested.load(); };
            if (deadline == posix::kNoDeadline) {
                wakeCondition.wait(lock, woken);
            } else {
                wakeCondition.wait_until(lock, deadline, woken);
            }
            wakeRequested.store(false);
            return;
        }
        if (x11.Usable()) {
            AwaitFirstFrame(deadline);
            WaitSteps steps{*this, sink};
            if (x11.Wait(deadline, wakePipe, steps) == X11Wait::Outcome::DisplayLost) {
                LoseDisplay(sink);
            }
            return;
        }
        bool handed = false;
        WaitSteps steps{*this, sink};
        for (;;) {
            handed = steps.Pump().handed || handed;
            if (!display_loss::Lost()) {
                PresentPending();
            }
            if (display_loss::Lost()) {
                LoseDisplay(sink);
                return;
            }
            if (wakeRequested.exchange(false) || handed || window == nullptr) {
                return;
            }
            const int waitMs = posix::PollTimeout(deadline);
            if (waitMs == 0) {
                return;
            }
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, waitMs) == 1 && !display_loss::Lost()) {
                handed = Handle(event, sink) || handed;
            }
        }
    }

    const bool wholeRun;       // the program's own host (see SdlHost)
    const int requestedScale;  // 1..8, or kFitScale
    int scale;                 // main thread
    // Main thread: the device window's title, and a notice shown after it until noticeEnd.
    std::string title;
    bool noticeShown = false;
    std::chrono::steady_clock::time_point noticeEnd;
    SDL_Window* window = nullptr;
    bool minimumSizePending = false;  // main thread: set after the first frame is shown
    // Main thread: until when a new window's first wait waits for its first frame; empty once
    // it has waited.
    std::optional<posix::Deadline> firstFrameDue;
    std::string lastError;
    std::atomic<Stage> stage{Stage::Closed};
    std::string unusable;          // why the screen is Unusable; set before the stage
    SDL_Window* parked = nullptr;  // closed, kept until the host goes

    // The box process while one is shown (also its process group), else 0. Not reaped before
    // it is cleared, so that EndMessageBox never signals a pid that has been reused.
    std::mutex boxLock;
    pid_t boxPid = 0;

    std::atomic<bool> wakeRequested{false};

    // Main thread: the X connection while the window is open there.
    X11Wait x11;

    // Guards the stage's changes, wakeEventType, mainThread, latest, rowsToDraw, latestShown
    // and presentsSkipped.
    std::mutex mutex;
    std::condition_variable wakeCondition;
    std::thread::id mainThread;
    Uint32 wakeEventType = 0;
    // The one frame the host keeps: the newest presented, black before any. The window shows
    // it but for rowsToDraw, which are on their way; when latestShown is false the window
    // may show something else altogether, so the next frame is drawn whole.
    std::unique_ptr<Frame> latest;
    RowSpan rowsToDraw;
    bool latestShown = false;
    std::uint64_t presentsSkipped = 0;

    // Main thread only (its writes under the mutex, as they read latest).
    Framebuffer framebuffer;
    bool penDown = false;
    int penX = 0;
    int penY = 0;

    // Last: its thread forwards into the members above, and it stops before they go.
    WakePipe wakePipe;
};

SdlHost::SdlHost(int scale, bool wholeRun) : m_impl(std::make_unique<Impl>(scale, wholeRun)) {}

SdlHost::~SdlHost() = default;

bool SdlHost::OpenWindow(const WindowDescription& description) {
    return m_impl->OpenWindow(description);
}

void SdlHost::CloseWindow() {
    m_impl->CloseWindow();
}

bool SdlHost::HasScreen() const {
    return m_impl->stage.load() == Impl::Stage::Open;
}

void SdlHost::Present(FramePixels pixels) {
    bool onMainThread = false;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        // Compared here, on the presenting thread: a frame the same as the one on screen does
        // not even wake the main thread, and of another only the rows that changed are drawn.
        const RowSpan changed =
            m_impl->latestShown ? ChangedRows(pixels, m_impl->latest->pixels) : RowSpan::All();
        if (changed.Empty()) {
            ++m_impl->presentsSkipped;
            return;
        }
        const auto from = static_cast<std::ptrdiff_t>(changed.first) * kScreenWidth;
        const auto to = static_cast<std::ptrdiff_t>(changed.last + 1) * kScreenWidth;
        std::copy(pixels.begin() + from, pixels.begin() + to,
                  m_impl->latest->pixels.begin() + from);
        RowSpan& rows = m_impl->rowsToDraw;
        rows = rows.Empty() ? changed
                            : RowSpan{std::min(rows.first, changed.first),
                                      std::max(rows.last, changed.last)};
        m_impl->latestShown = true;
        onMainThread = m_impl->stage.load() == Impl::Stage::Open &&
                       std::this_thread::get_id() == m_impl->mainThread;
    }
    if (onMainThread) {
        m_impl->PresentPending();
        return;
    }
    m_impl->wakePipe.Signal();
}

void SdlHost::WaitAndDispatch(std::chrono::milliseconds timeout, EventSink& sink) {
    m_impl->WaitAndDispatch(timeout, sink);
}

IdleDescriptors SdlHost::IdleWait() {
    return m_impl->IdleWait();
}

void SdlHost::Wake() {
    m_impl->wakeRequested.store(true);
    m_impl->wakePipe.Signal();
}

bool SdlHost::ShowMessageBox(const std::string& caption, const std::string& text) {
    if (m_impl->NoDisplay()) {
        return false;
    }
    pid_t pid = -1;
    {
        std::lock_guard<std::mutex> lock(m_impl->boxLock);
        pid = StartMessageBox(caption, text, m_impl->window);
        if (pid <= 0) {
            return false;
        }
        m_impl->boxPid = pid;
    }
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
        std::lock_guard<std::mutex> lock(m_impl->boxLock);
        m_impl->boxPid = 0;
    }
    // What SDL forked for the box goes with it, whichever way the box process ended.
    kill(-pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return !(WIFEXITED(status) && WEXITSTATUS(status) == kMessageBoxNotShown);
}

void SdlHost::EndMessageBox() {
    std::lock_guard<std::mutex> lock(m_impl->boxLock);
    if (m_impl->boxPid > 0) {
        kill(-m_impl->boxPid, SIGTERM);
    }
}

void SdlHost::Raise() {
    if (m_impl->window == nullptr || display_loss::Lost()) {
        return;
    }
    if ((SDL_GetWindowFlags(m_impl->window) & SDL_WINDOW_MINIMIZED) != 0) {
        SDL_RestoreWindow(m_impl->window);
    }
    SDL_RaiseWindow(m_impl->window);
    m_impl->x11.Talked();
}

void SdlHost::Report(const DeviceEvent& event) {
    if (m_impl->window == nullptr || display_loss::Lost()) {
        return;
    }
    m_impl->x11.Talked();
    if (event.change == DeviceChange::WindowMinimised) {
        SDL_MinimizeWindow(m_impl->window);
    } else if (event.change == DeviceChange::WindowRestored &&
               (SDL_GetWindowFlags(m_impl->window) & SDL_WINDOW_MINIMIZED) != 0) {
        SDL_RestoreWindow(m_impl->window);
    }
}

Host::Saved SdlHost::SaveScreen(const std::string& path, std::string* why) {
    if (m_impl->window == nullptr || display_loss::Lost()) {
        if (why != nullptr)
            *why = "there is no window";
        return Saved::Failed;
    }
    // What is on its way first, so the window and the file show the newest frame alike.
    m_impl->PresentPending();
    const NewFile written = SaveWindowPicture(m_impl->window, path, why);
    return written == NewFile::Written  ? Saved::Written
           : written == NewFile::Exists ? Saved::Exists
                                        : Saved::Failed;
}

void SdlHost::ShowNotice(const std::string& text) {
    if (m_impl->window == nullptr || display_loss::Lost()) {
        return;
    }
    m_impl->SetTitle(m_impl->title + " \u2014 " + text);
    m_impl->noticeShown = true;
    m_impl->noticeEnd = std::chrono::steady_clock::now() + std::chrono::seconds(4);
}

DisplayTrouble SdlHost::Trouble() const {
    switch (m_impl->stage.load()) {
        case Impl::Stage::Lost:
            return DisplayTrouble::Lost;
        case Impl::Stage::Unusable:
            return DisplayTrouble::Unusable;
        case Impl::Stage::Missing:
            return DisplayTrouble::Missing;
        default:
            return DisplayTrouble::None;
    }
}

std::string SdlHost::TroubleReason() const {
    return m_impl->stage.load() == Impl::Stage::Unusable ? m_impl->unusable : std::string();
}

int SdlHost::Scale() const {
    return m_impl->scale;
}

std::string SdlHost::LastError() const {
    return m_impl->lastError;
}

SdlHost::Stats SdlHost::GetStats() const {
    Stats stats = m_impl->framebuffer.Stats();
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    stats.framesSkipped += m_impl->presentsSkipped;
    return stats;
}

}  // namespace host
