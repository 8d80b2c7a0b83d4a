#include "platform/host/sdl/sdl_host.h"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/host/sdl/message_box.h"

namespace host {

namespace {

constexpr std::size_t kLookupSize = 65536;

// Whole factor, position of the picture's top left corner in window pixels.
struct Layout {
    int factor = 1;
    int left = 0;
    int top = 0;
};

Layout FitLayout(int width, int height) {
    Layout layout;
    layout.factor = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
    layout.left = (width - kScreenWidth * layout.factor) / 2;
    layout.top = (height - kScreenHeight * layout.factor) / 2;
    return layout;
}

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
    explicit Impl(int scaleValue)
        : requestedScale(scaleValue >= kMinScale && scaleValue <= kMaxScale ? scaleValue
                                                                            : kFitScale),
          scale(requestedScale),
          pending(std::make_unique<Frame>()),
          incoming(std::make_unique<Frame>()),
          shown(std::make_unique<Frame>()) {
        if (pipe2(wakePipe, O_CLOEXEC) == 0) {
            // A full pipe must never block a waker; one byte in flight is enough anyway.
            fcntl(wakePipe[1], F_SETFL, fcntl(wakePipe[1], F_GETFL) | O_NONBLOCK);
            forwarder = std::thread([this] { ForwardWakes(); });
        } else {
            wakePipe[0] = wakePipe[1] = -1;
        }
    }

    ~Impl() {
        CloseWindow();
        if (forwarder.joinable()) {
            stopping.store(true);
            const char byte = 0;
            while (write(wakePipe[1], &byte, 1) < 0 && errno == EINTR) {
            }
            forwarder.join();
        }
        for (int fd : wakePipe) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    // --- waking (any thread) ---

    // Async-signal-safe: an atomic exchange and at most one write.
    void Signal() {
        if (signalled.exchange(true)) {
            return;  // a byte is already on its way
        }
        if (wakePipe[1] < 0) {
            Forward();
            return;
        }
        const char byte = 1;
        while (write(wakePipe[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }

    void ForwardWakes() {
        char buffer[64];
        for (;;) {
            const ssize_t count = read(wakePipe[0], buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0 || stopping.load()) {
                return;
            }
            Forward();
        }
    }

    // Hands a signal to whichever wait the main thread is in: SDL's or the windowless one.
    void Forward() {
        signalled.store(false);
        std::lock_guard<std::mutex> lock(mutex);
        if (sdlUp) {
            SDL_Event event;
            SDL_zero(event);
            event.type = wakeEventType;
            SDL_PushEvent(&event);
        }
        wakeCondition.notify_all();
    }

    // --- window (main thread) ---

    bool OpenWindow(const WindowDescription& description) {
        if (window != nullptr) {
            SDL_SetWindowTitle(window, description.title.c_str());
            SetIcon(description.icon);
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
        if (!InitDesktopVideo()) {
            return false;
        }
        // Without a display SDL falls back to drivers that show nothing; that is no screen.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
            std::strcmp(driver, "dummy") == 0) {
            lastError = std::string("no desktop display (SDL offers only its \"") +
                        (driver != nullptr ? driver : "none") + "\" video driver)";
            noDisplay = true;
            SDL_Quit();
            return false;
        }
        const Uint32 type = SDL_RegisterEvents(1);
        if (type == static_cast<Uint32>(-1)) {
            lastError = SDL_GetError();
            SDL_Quit();
            return false;
        }
        if (requestedScale == kFitScale) {
            scale = FittedScale();
        }
        window = SDL_CreateWindow(description.title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                  SDL_WINDOWPOS_UNDEFINED, kScreenWidth * scale,
                                  kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
        if (window == nullptr) {
            lastError = SDL_GetError();
            SDL_Quit();
            return false;
        }
        lastError.clear();
        noDisplay = false;
        SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
        SetIcon(description.icon);
        // No text is typed into the device; spare the input method machinery.
        SDL_StopTextInput();
        {
            std::lock_guard<std::mutex> lock(mutex);
            wakeEventType = type;
            mainThread = std::this_thread::get_id();
            sdlUp = true;
            pendingShown = false;  // the new window is black, whatever was presented before
        }
        lookupFormat = SDL_PIXELFORMAT_UNKNOWN;
        *shown = Frame{};
        penDown = false;
        hasScreen.store(true);
        Repaint();
        // A frame presented before the window opened shows at the first wait.
        return true;
    }

    // The window opens on the first display (its position is left to the desktop). The usable
    // area leaves out panels and docks; where SDL cannot tell it, the whole display is taken,
    // and where it knows nothing at all the smallest factor, which fits any screen.
    static int FittedScale() {
        SDL_Rect area{};
        if (SDL_GetDisplayUsableBounds(0, &area) != 0 && SDL_GetDisplayBounds(0, &area) != 0) {
            return kMinScale;
        }
        return FitScale(area.w, area.h);
    }

    // Left to itself SDL would go on from X11 and Wayland to the console's DRM driver, which
    // takes over the whole screen (or stalls without a seat); a desktop window wants neither.
    // A driver the user names in SDL_VIDEODRIVER is still honoured.
    bool InitDesktopVideo() {
        const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
        const std::vector<std::string> drivers = chosen != nullptr && *chosen != '\0'
                                                     ? std::vector<std::string>{chosen}
                                                     : std::vector<std::string>{"x11", "wayland"};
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
        noDisplay = true;
        return false;
    }

    void CloseWindow() {
        if (window == nullptr) {
            return;
        }
        hasScreen.store(false);
        {
            std::lock_guard<std::mutex> lock(mutex);
            sdlUp = false;
        }
        SDL_DestroyWindow(window);
        window = nullptr;
        SDL_Quit();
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

    void PresentPending() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!framePending) {
                return;
            }
            *incoming = *pending;
            framePending = false;
        }
        if (!Draw(*incoming, false)) {
            // Not on screen: the same frame presented again must not be taken as shown.
            std::lock_guard<std::mutex> lock(mutex);
            pendingShown = false;
        }
    }

    // The frame on screen again, bars included (black before the first frame: shown starts
    // zeroed, and RGB 565 zero is black).
    void Repaint() { Draw(*shown, true); }

    bool BuildLookup(const SDL_PixelFormat* format) {
        if (format->format == lookupFormat && lookup.size() == kLookupSize) {
            return true;
        }
        lookup.resize(kLookupSize);
        for (std::size_t c = 0; c < kLookupSize; ++c) {
            const unsigned r5 = (c >> 11) & 0x1F;
            const unsigned g6 = (c >> 5) & 0x3F;
            const unsigned b5 = c & 0x1F;
            lookup[c] = SDL_MapRGB(format, static_cast<Uint8>((r5 << 3) | (r5 >> 2)),
                                   static_cast<Uint8>((g6 << 2) | (g6 >> 4)),
                                   static_cast<Uint8>((b5 << 3) | (b5 >> 2)));
        }
        lookupFormat = format->format;
        return true;
    }

    // Draws frame into the window surface: every row when whole (and the bars black), else only
    // the rows that differ from the frame on screen, and nothing when none does. False when the
    // window could not show it.
    bool Draw(const Frame& frame, bool whole) {
        if (window == nullptr) {
            return false;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr || surface->format == nullptr || surface->pixels == nullptr) {
            return false;
        }
        const int bytesPerPixel = surface->format->BytesPerPixel;
        if (bytesPerPixel < 2 || bytesPerPixel > 4 || !BuildLookup(surface->format)) {
            return false;
        }
        int firstRow = 0;
        int lastRow = kScreenHeight - 1;
        if (!whole) {
            const std::uint16_t* a = frame.pixels.data();
            const std::uint16_t* b = shown->pixels.data();
            const std::size_t rowBytes = kScreenWidth * sizeof(std::uint16_t);
            while (firstRow < kScreenHeight &&
                   std::memcmp(a + firstRow * kScreenWidth, b + firstRow * kScreenWidth,
                               rowBytes) == 0) {
                ++firstRow;
            }
            if (firstRow == kScreenHeight) {
                ++stats.framesSkipped;
                return true;
            }
            while (std::memcmp(a + lastRow * kScreenWidth, b + lastRow * kScreenWidth, rowBytes) ==
                   0) {
                --lastRow;
            }
        }
        const Layout layout = FitLayout(surface->w, surface->h);
        const int factor = layout.factor;
        // The picture's columns that lie inside the surface.
        const int x0 = std::max(0, layout.left);
        const int x1 = std::min(surface->w, layout.left + kScreenWidth * factor);
        if (whole) {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        }
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
            return false;
        }
        auto* pixels = static_cast<std::uint8_t*>(surface->pixels);
        const std::size_t pitch = static_cast<std::size_t>(surface->pitch);
        const std::size_t spanBytes =
            x1 > x0 ? static_cast<std::size_t>(x1 - x0) * static_cast<std::size_t>(bytesPerPixel)
                    : 0;
        line.resize(spanBytes);
        for (int y = firstRow; y <= lastRow && spanBytes > 0; ++y) {
            const std::uint16_t* source =
                frame.pixels.data() + static_cast<std::size_t>(y) * kScreenWidth;
            std::uint8_t* out = line.data();
            for (int wx = x0; wx < x1; ++wx) {
                const int deviceX = (wx - layout.left) / factor;  // 0..239 by the bounds above
                const std::uint32_t value = lookup[source[deviceX]];
                if (bytesPerPixel == 4) {
                    std::memcpy(out, &value, 4);
                } else if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
                    std::memcpy(out, &value, static_cast<std::size_t>(bytesPerPixel));
                } else {
                    std::memcpy(out,
                                reinterpret_cast<const std::uint8_t*>(&value) + (4 - bytesPerPixel),
                                static_cast<std::size_t>(bytesPerPixel));
                }
                out += bytesPerPixel;
            }
            for (int r = 0; r < factor; ++r) {
                const int wy = layout.top + y * factor + r;
                if (wy < 0 || wy >= surface->h) {
                    continue;
                }
                std::memcpy(
                    pixels + static_cast<std::size_t>(wy) * pitch +
                        static_cast<std::size_t>(x0) * static_cast<std::size_t>(bytesPerPixel),
                    line.data(), spanBytes);
            }
        }
        if (SDL_MUSTLOCK(surface)) {
            SDL_UnlockSurface(surface);
        }
        if (whole) {
            SDL_UpdateWindowSurface(window);
            ++stats.repaints;
        } else {
            SDL_Rect rect;
            rect.x = x0;
            rect.w = x1 - x0;
            rect.y = std::max(0, layout.top + firstRow * factor);
            const int bottom = std::min(surface->h, layout.top + (lastRow + 1) * factor);
            rect.h = bottom - rect.y;
            if (rect.w > 0 && rect.h > 0) {
                SDL_UpdateWindowSurfaceRects(window, &rect, 1);
            }
        }
        if (&frame != shown.get()) {
            *shown = frame;
        }
        ++stats.framesDrawn;
        return true;
    }

    // --- input (main thread) ---

    // Window coordinates to the device point; false when outside the picture (then *x, *y
    // hold the nearest device point).
    bool DevicePoint(int windowX, int windowY, int* x, int* y) {
        int windowWidth = 0;
        int windowHeight = 0;
        int pixelWidth = 0;
        int pixelHeight = 0;
        SDL_GetWindowSize(window, &windowWidth, &windowHeight);
        SDL_GetWindowSizeInPixels(window, &pixelWidth, &pixelHeight);
        std::int64_t px = windowX;
        std::int64_t py = windowY;
        if (windowWidth > 0 && windowHeight > 0 &&
            (windowWidth != pixelWidth || windowHeight != pixelHeight)) {
            px = px * pixelWidth / windowWidth;
            py = py * pixelHeight / windowHeight;
        }
        const Layout layout = FitLayout(pixelWidth, pixelHeight);
        const std::int64_t dx = px - layout.left;
        const std::int64_t dy = py - layout.top;
        const std::int64_t width = static_cast<std::int64_t>(kScreenWidth) * layout.factor;
        const std::int64_t height = static_cast<std::int64_t>(kScreenHeight) * layout.factor;
        const bool inside = dx >= 0 && dy >= 0 && dx < width && dy < height;
        *x = static_cast<int>(std::clamp<std::int64_t>(dx, 0, width - 1) / layout.factor);
        *y = static_cast<int>(std::clamp<std::int64_t>(dy, 0, height - 1) / layout.factor);
        return inside;
    }

    // True when something reached the sink.
    bool Handle(const SDL_Event& event, EventSink& sink) {
        switch (event.type) {
            case SDL_MOUSEBUTTONDOWN: {
                if (event.button.button != SDL_BUTTON_LEFT || penDown) {
                    return false;
                }
                int x = 0;
                int y = 0;
                if (!DevicePoint(event.button.x, event.button.y, &x, &y)) {
                    return false;  // outside the device screen: this press is not the pen's
                }
                penDown = true;
                penX = x;
                penY = y;
                sink.OnPen({PenAction::Down, x, y});
                return true;
            }
            case SDL_MOUSEMOTION: {
                if (!penDown || (event.motion.state & SDL_BUTTON_LMASK) == 0) {
                    return false;
                }
                int x = 0;
                int y = 0;
                DevicePoint(event.motion.x, event.motion.y, &x, &y);
                if (x == penX && y == penY) {
                    return false;
                }
                penX = x;
                penY = y;
                sink.OnPen({PenAction::Move, x, y});
                return true;
            }
            case SDL_MOUSEBUTTONUP: {
                if (event.button.button != SDL_BUTTON_LEFT || !penDown) {
                    return false;
                }
                int x = 0;
                int y = 0;
                DevicePoint(event.button.x, event.button.y, &x, &y);
                penDown = false;
                sink.OnPen({PenAction::Up, x, y});
                return true;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const std::uint32_t key = VirtualKeyFor(event.key.keysym.sym);
                if (key == 0) {
                    return false;
                }
                const bool down = event.type == SDL_KEYDOWN;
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

    void WaitAndDispatch(std::chrono::milliseconds timeout, EventSink& sink) {
        using Clock = std::chrono::steady_clock;
        // Anything beyond a day is as good as forever, and keeps the deadline from overflowing.
        const bool forever = timeout > std::chrono::hours(24);
        const Clock::time_point deadline =
            forever ? Clock::time_point::max()
                    : Clock::now() + std::max(timeout, std::chrono::milliseconds::zero());
        if (window == nullptr) {
            std::unique_lock<std::mutex> lock(mutex);
            const auto woken = [this] { return wakeRequested.load(); };
            if (forever) {
                wakeCondition.wait(lock, woken);
            } else {
                wakeCondition.wait_until(lock, deadline, woken);
            }
            wakeRequested.store(false);
            return;
        }
        bool handed = false;
        for (;;) {
            SDL_Event event;
            while (SDL_PollEvent(&event) == 1) {
                handed = Handle(event, sink) || handed;
            }
            PresentPending();
            if (wakeRequested.exchange(false) || handed || window == nullptr) {
                return;
            }
            int waitMs = -1;
            if (!forever) {
                const auto left = deadline - Clock::now();
                if (left <= Clock::duration::zero()) {
                    return;
                }
                const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
                waitMs = static_cast<int>(std::min<std::int64_t>(ms, INT_MAX));
            }
            if (SDL_WaitEventTimeout(&event, waitMs) == 1) {
                handed = Handle(event, sink) || handed;
            }
        }
    }

    const int requestedScale;  // 1..8, or kFitScale
    int scale;                 // main thread
    SDL_Window* window = nullptr;
    std::string lastError;
    // OpenWindow found no desktop display: an error box has nowhere to go either, and the box
    // process would load X11 again just to find that out.
    bool noDisplay = false;
    std::atomic<bool> hasScreen{false};

    // The box process while one is shown (also its process group), else 0. Not reaped before
    // it is cleared, so that EndMessageBox never signals a pid that has been reused.
    std::mutex boxLock;
    pid_t boxPid = 0;

    int wakePipe[2] = {-1, -1};
    std::thread forwarder;
    std::atomic<bool> stopping{false};
    std::atomic<bool> signalled{false};
    std::atomic<bool> wakeRequested{false};

    // Guards sdlUp, wakeEventType, mainThread, pending, framePending, pendingShown and
    // presentsSkipped.
    std::mutex mutex;
    std::condition_variable wakeCondition;
    bool sdlUp = false;
    std::thread::id mainThread;
    Uint32 wakeEventType = 0;
    std::unique_ptr<Frame> pending;
    bool framePending = false;
    // pending is on its way to the window or already there, so the same frame again needs
    // nothing; false until a frame is presented, and again for a newly opened window.
    bool pendingShown = false;
    std::uint64_t presentsSkipped = 0;

    // Main thread only.
    std::unique_ptr<Frame> incoming;
    std::unique_ptr<Frame> shown;
    std::vector<std::uint32_t> lookup;
    Uint32 lookupFormat = SDL_PIXELFORMAT_UNKNOWN;
    std::vector<std::uint8_t> line;
    bool penDown = false;
    int penX = 0;
    int penY = 0;
    Stats stats;
};

SdlHost::SdlHost(int scale) : m_impl(std::make_unique<Impl>(scale)) {}

SdlHost::~SdlHost() = default;

bool SdlHost::OpenWindow(const WindowDescription& description) {
    return m_impl->OpenWindow(description);
}

void SdlHost::CloseWindow() {
    m_impl->CloseWindow();
}

bool SdlHost::HasScreen() const {
    return m_impl->hasScreen.load();
}

void SdlHost::Present(const Frame& frame) {
    bool onMainThread = false;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        // An idle program presents the same picture five times a second. Compared here, on the
        // presenting thread, the main thread is not even woken for it.
        if (m_impl->pendingShown && m_impl->pending->pixels == frame.pixels) {
            ++m_impl->presentsSkipped;
            return;
        }
        *m_impl->pending = frame;
        m_impl->framePending = true;
        m_impl->pendingShown = true;
        onMainThread = m_impl->sdlUp && std::this_thread::get_id() == m_impl->mainThread;
    }
    if (onMainThread) {
        m_impl->PresentPending();
        return;
    }
    m_impl->Signal();
}

void SdlHost::WaitAndDispatch(std::chrono::milliseconds timeout, EventSink& sink) {
    m_impl->WaitAndDispatch(timeout, sink);
}

void SdlHost::Wake() {
    m_impl->wakeRequested.store(true);
    m_impl->Signal();
}

bool SdlHost::ShowMessageBox(const std::string& caption, const std::string& text) {
    if (m_impl->noDisplay) {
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
    if (m_impl->window == nullptr) {
        return;
    }
    if ((SDL_GetWindowFlags(m_impl->window) & SDL_WINDOW_MINIMIZED) != 0) {
        SDL_RestoreWindow(m_impl->window);
    }
    SDL_RaiseWindow(m_impl->window);
}

void SdlHost::Report(const DeviceEvent& event) {
    if (m_impl->window == nullptr) {
        return;
    }
    if (event.change == DeviceChange::WindowMinimised) {
        SDL_MinimizeWindow(m_impl->window);
    } else if (event.change == DeviceChange::WindowRestored &&
               (SDL_GetWindowFlags(m_impl->window) & SDL_WINDOW_MINIMIZED) != 0) {
        SDL_RestoreWindow(m_impl->window);
    }
}

int SdlHost::Scale() const {
    return m_impl->scale;
}

std::string SdlHost::LastError() const {
    return m_impl->lastError;
}

SdlHost::Stats SdlHost::GetStats() const {
    Stats stats = m_impl->stats;
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    stats.framesSkipped += m_impl->presentsSkipped;
    return stats;
}

}  // namespace host
