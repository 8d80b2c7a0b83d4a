// Window classes, windows, per-thread message queues, activation, the taskbar and the
// desktop events that the host delivers.
#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <map>
#include <utility>

#include "platform/aygshell.h"
#include "platform/core.h"

namespace platform::detail {

namespace {

constexpr WPARAM kMkLButton = 0x0001;
constexpr int kVkLButton = 0x01;
constexpr int kVkShift = 0x10;
// Where CW_USEDEFAULT puts a window: between the 26-pixel taskbar and the menu bar.
constexpr RECT kDefaultRect{0, 26, 240, 294};

bool g_deviceReady = false;
std::map<std::pair<int, std::uint64_t>, std::uintptr_t> g_remoteHandles;

using Reports = std::vector<host::DeviceEvent>;

void SendReports(const Reports& reports) {
    for (const auto& report : reports)
        host::ActiveHost().Report(report);
}

host::DeviceEvent Report(host::DeviceChange change, const WindowObject* window,
                         std::string text = {}, long a = 0, long b = 0, long c = 0, long d = 0) {
    host::DeviceEvent event;
    event.change = change;
    event.window = window ? window->handle : 0;
    event.text = std::move(text);
    event.a = a;
    event.b = b;
    event.c = c;
    event.d = d;
    return event;
}

std::shared_ptr<WindowObject> WindowLocked(std::uintptr_t value) {
    return FindAs<WindowObject>(value, Kind::Window);
}

// The window behind a handle; null, with ERROR_INVALID_WINDOW_HANDLE as the last error, when
// there is none.
std::shared_ptr<WindowObject> WindowOrErrorLocked(HWND hwnd) {
    auto window = WindowLocked(Value(hwnd));
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return window;
}

bool IsPublic(const WindowObject& window) {
    return !window.system && window.parent == 0 && !window.destroying;
}

std::shared_ptr<WindowObject> AddWindowLocked(const std::shared_ptr<WindowClass>& windowClass,
                                              std::wstring title, DWORD owner) {
    auto window = std::make_shared<WindowObject>();
    window->windowClass = windowClass;
    window->title = std::move(title);
    window->owner = owner;
    window->handle = S().handles.Insert(window);
    S().windows.push_back(window);
    ++windowClass->windows;
    return window;
}

void RemoveWindowLocked(const std::shared_ptr<WindowObject>& window) {
    State& s = S();
    s.handles.Remove(window->handle);
    s.windows.erase(std::remove(s.windows.begin(), s.windows.end(), window), s.windows.end());
    --window->windowClass->windows;
    if (s.focus == window->handle)
        s.focus = 0;
}

LRESULT TaskbarProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

void AddTaskbarLocked(const wchar_t* className, DWORD owner) {
    auto windowClass = std::make_shared<WindowClass>();
    windowClass->name = className;
    windowClass->wc.lpfnWndProc = TaskbarProcedure;
    auto window = AddWindowLocked(windowClass, L"", owner);
    window->system = true;
    window->visible = true;
    window->style = WS_VISIBLE;
    window->rect = RECT{0, 0, 240, 26};
}

// The device's own windows exist from start-up.
void EnsureDeviceLocked(std::unique_lock<std::mutex>& held) {
    if (g_deviceReady)
        return;
    g_deviceReady = true;
    const DWORD owner = S().mainThread != 0 ? S().mainThread : CurrentThread(held).id;
    AddTaskbarLocked(L"HHTaskbar", owner);
}

bool ClassMatches(const WindowObject& window, LPCWSTR className) {
    if (className == nullptr)
        return true;
    if (IS_INTRESOURCE(Value(className)))
        return window.windowClass->atom != 0 && window.windowClass->atom == Value(className);
    return SameClassName(window.windowClass->name, className);
}

std::shared_ptr<WindowObject> FindLocalLocked(LPCWSTR className, LPCWSTR title, bool publicOnly) {
    for (const auto& window : S().windows) {
        if (window->destroying || window->parent != 0)
            continue;
        if (publicOnly && window->system)
            continue;
        if (!ClassMatches(*window, className))
            continue;
        if (title != nullptr && window->title != title)
            continue;
        return window;
    }
    return nullptr;
}

std::shared_ptr<WindowClass> ClassLocked(LPCWSTR className) {
    if (className == nullptr)
        return nullptr;
    for (const auto& windowClass : S().classes) {
        if (IS_INTRESOURCE(Value(className)) ? windowClass->atom == Value(className)
                                             : SameClassName(windowClass->name, className))
            return windowClass;
    }
    return nullptr;
}

DWORD QueueBits(UINT message) {
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR)
        return QS_KEY;
    if (message == WM_MOUSEMOVE)
        return QS_MOUSEMOVE;
    if (message >= WM_LBUTTONDOWN && message <= 0x020D)
        return QS_MOUSEBUTTON;
    if (message == WM_TIMER)
        return QS_TIMER;
    if (message == WM_PAINT)
        return QS_PAINT;
    return QS_POSTMESSAGE;
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
    return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

constexpr std::uintptr_t kThreadMessagesOnly = static_cast<std::uintptr_t>(-1);

std::deque<MSG>::iterator FindMatchLocked(ThreadState& thread, std::uintptr_t filter,
                                          UINT filterMin, UINT filterMax) {
    return std::find_if(thread.posted.begin(), thread.posted.end(), [&](const MSG& m) {
        if (filter == kThreadMessagesOnly && m.hwnd != nullptr)
            return false;
        if (filter != 0 && filter != kThreadMessagesOnly && Value(m.hwnd) != filter)
            return false;
        return InRange(m.message, filterMin, filterMax);
    });
}

bool HasMatchLocked(ThreadState& thread, std::uintptr_t filter, UINT filterMin, UINT filterMax) {
    return FindMatchLocked(thread, filter, filterMin, filterMax) != thread.posted.end() ||
           (thread.quitPending && InRange(WM_QUIT, filterMin, filterMax));
}

enum class PeekResult { Found, Empty, BadWindow };

PeekResult PeekCore(MSG* out, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    bool pumped = false;
    for (;;) {
        std::unique_lock held(S().lock);
        ThreadState& me = CurrentThread(held);
        RunSentLocked(held, me);
        const std::uintptr_t filter = Value(window);
        if (filter != 0 && filter != kThreadMessagesOnly) {
            auto target = WindowLocked(filter);
            if (!target || target->owner != me.id) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return PeekResult::BadWindow;
            }
        }
        auto found = FindMatchLocked(me, filter, filterMin, filterMax);
        if (found != me.posted.end()) {
            *out = *found;
            if ((removeFlags & PM_REMOVE) != 0)
                me.posted.erase(found);
            return PeekResult::Found;
        }
        // WM_QUIT is a flag, not a queued message: it comes once the queue has nothing else.
        if (me.quitPending && InRange(WM_QUIT, filterMin, filterMax)) {
            *out = MSG{
                nullptr, WM_QUIT,        static_cast<WPARAM>(static_cast<unsigned>(me.quitCode)),
                0,       GetTickCount(), S().cursor};
            if ((removeFlags & PM_REMOVE) != 0)
                me.quitPending = false;
            return PeekResult::Found;
        }
        if (!IsMainThreadLocked(me) || pumped)
            return PeekResult::Empty;
        held.unlock();
        PumpHostOnce();
        pumped = true;
    }
}

// Sends WM_ACTIVATE to both sides of a foreground change, as SendMessageW does, on each
// window's own thread. A procedure may change the foreground again meanwhile (the shell takes
// it back at once); the later change wins.
BOOL Activate(std::uintptr_t target) {
    std::uintptr_t old;
    bool oldMinimised = false;
    bool wakeHost = false;
    Reports reports;
    {
        std::lock_guard guard(S().lock);
        auto window = WindowLocked(target);
        if (!window || !IsPublic(*window)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (S().foreground == target)
            return TRUE;
        old = S().foreground;
        if (auto previous = WindowLocked(old))
            oldMinimised = previous->minimised;
        S().foreground = target;
        if (S().closePending) {
            S().closePending = false;
            PostLocked(target, WM_SYSCOMMAND, SC_CLOSE, 0, wakeHost);
        }
        reports.push_back(
            Report(host::DeviceChange::Foreground, window.get(), ToUtf8(window->title)));
    }
    if (wakeHost)
        WakeHost();
    SendReports(reports);
    if (old != 0) {
        SendMessageW(ToHandle<HWND>(old), WM_ACTIVATE, WA_INACTIVE | (oldMinimised ? 0x10000u : 0u),
                     static_cast<LPARAM>(target));
    }
    bool still;
    bool minimised = false;
    {
        std::lock_guard guard(S().lock);
        auto window = WindowLocked(target);
        still = S().foreground == target && window;
        if (window)
            minimised = window->minimised;
    }
    if (still) {
        SendMessageW(ToHandle<HWND>(target), WM_ACTIVATE, WA_ACTIVE | (minimised ? 0x10000u : 0u),
                     static_cast<LPARAM>(old));
    }
    return TRUE;
}

// The window stops being the foreground window (hidden, minimised).
void Deactivate(std::uintptr_t window, bool notify) {
    bool minimised = false;
    Reports reports;
    {
        std::lock_guard guard(S().lock);
        if (S().foreground != window)
            return;
        S().foreground = 0;
        if (auto w = WindowLocked(window))
            minimised = w->minimised;
        reports.push_back(Report(host::DeviceChange::Foreground, nullptr));
    }
    SendReports(reports);
    if (notify)
        SendMessageW(ToHandle<HWND>(window), WM_ACTIVATE, WA_INACTIVE | (minimised ? 0x10000u : 0u),
                     0);
}

// The first visible top-level window opens the desktop window.
bool NeedHostWindowLocked(const WindowObject& window, host::WindowDescription& description) {
    if (!IsPublic(window) || !window.visible || S().hostWindowRequested)
        return false;
    S().hostWindowRequested = true;
    description.title = ToUtf8(window.title);
    if (auto icon = FindAs<IconObject>(Value(window.windowClass->wc.hIcon), Kind::Icon))
        description.icon = icon->image;
    return true;
}

void OpenHostWindow(const host::WindowDescription& description) {
    const bool open = host::ActiveHost().OpenWindow(description);
    std::lock_guard guard(S().lock);
    S().hostWindowOpen = open && S().hostWindowRequested;
}

bool LastPublicGoneLocked() {
    if (!S().hostWindowRequested)
        return false;
    for (const auto& w : S().windows) {
        if (IsPublic(*w))
            return false;
    }
    S().hostWindowRequested = false;
    const bool wasOpen = S().hostWindowOpen;
    S().hostWindowOpen = false;
    return wasOpen;
}

WPARAM CharFor(int vk) {
    if (vk >= 'A' && vk <= 'Z')
        return (S().keys[kVkShift] & 1) != 0 ? static_cast<WPARAM>(vk)
                                             : static_cast<WPARAM>(vk - 'A' + 'a');
    if ((vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK ||
        vk == VK_TAB || vk == VK_ESCAPE)
        return static_cast<WPARAM>(vk);
    return 0;
}

class PlatformSink : public host::EventSink {
  public:
    void OnPen(const host::PenEvent& event) override {
        std::lock_guard guard(S().lock);
        const LONG x = std::clamp(event.x, 0, host::kScreenWidth - 1);
        const LONG y = std::clamp(event.y, 0, host::kScreenHeight - 1);
        S().cursor = POINT{x, y};
        UINT message = WM_MOUSEMOVE;
        if (event.action == host::PenAction::Down) {
            message = WM_LBUTTONDOWN;
            S().keys[kVkLButton] = 3;
        } else if (event.action == host::PenAction::Up) {
            message = WM_LBUTTONUP;
            S().keys[kVkLButton] &= static_cast<std::uint8_t>(~1u);
        }
        const WPARAM buttons = (S().keys[kVkLButton] & 1) != 0 ? kMkLButton : 0;
        const LPARAM point = static_cast<LPARAM>(static_cast<std::uint32_t>(x) |
                                                 static_cast<std::uint32_t>(y) << 16);
        bool wake = false;
        if (S().foreground != 0)
            PostLocked(S().foreground, message, buttons, point, wake);
    }

    void OnKey(const host::KeyEvent& event) override {
        std::lock_guard guard(S().lock);
        if (event.virtualKey >= S().keys.size())
            return;
        auto& key = S().keys[event.virtualKey];
        const bool wasDown = (key & 1) != 0;
        key =
            event.down ? static_cast<std::uint8_t>(key | 3) : static_cast<std::uint8_t>(key & ~1u);
        std::uint32_t flags = 1;  // repeat count
        if (event.down && (event.repeat || wasDown))
            flags |= 1u << 30;
        if (!event.down)
            flags |= 1u << 30 | 1u << 31;
        bool wake = false;
        if (S().foreground != 0)
            PostLocked(S().foreground, event.down ? WM_KEYDOWN : WM_KEYUP, event.virtualKey,
                       static_cast<LPARAM>(flags), wake);
    }

    void OnClose() override { PostCloseToForeground(); }
};

}  // namespace

host::EventSink& Sink() {
    static PlatformSink* sink = new PlatformSink;
    return *sink;
}

void PumpHostOnce() {
    host::ActiveHost().WaitAndDispatch(std::chrono::milliseconds(0), Sink());
}

bool PostLocked(std::uintptr_t window, UINT message, WPARAM wParam, LPARAM lParam, bool& wakeHost) {
    auto target = WindowLocked(window);
    if (!target)
        return false;
    auto thread = S().threads.find(target->owner);
    if (thread == S().threads.end())
        return false;
    thread->second->posted.push_back(
        MSG{ToHandle<HWND>(window), message, wParam, lParam, GetTickCount(), S().cursor});
    wakeHost = NoteQueued(*thread->second) || wakeHost;
    return true;
}

void RunSentLocked(std::unique_lock<std::mutex>& held, ThreadState& thread) {
    while (!thread.sent.empty()) {
        auto task = std::move(thread.sent.front());
        thread.sent.pop_front();
        held.unlock();
        task();
        held.lock();
    }
}

bool QueueMatchesMask(const ThreadState& thread, DWORD wakeMask) {
    if ((wakeMask & QS_SENDMESSAGE) != 0 && !thread.sent.empty())
        return true;
    if ((wakeMask & QS_POSTMESSAGE) != 0 && thread.quitPending)
        return true;
    return std::any_of(thread.posted.begin(), thread.posted.end(),
                       [&](const MSG& m) { return (QueueBits(m.message) & wakeMask) != 0; });
}

void PostCloseToForeground() {
    bool wake = false;
    {
        std::lock_guard guard(S().lock);
        std::uintptr_t target = S().foreground;
        if (target == 0) {
            for (auto it = S().windows.rbegin(); it != S().windows.rend(); ++it) {
                if (IsPublic(**it) && (*it)->visible) {
                    target = (*it)->handle;
                    break;
                }
            }
        }
        if (target != 0) {
            PostLocked(target, WM_SYSCOMMAND, SC_CLOSE, 0, wake);
        } else {
            S().closePending = true;  // e.g. SIGTERM during start-up: the first window gets it
        }
    }
    if (wake)
        WakeHost();
}

std::uint64_t FindPublishedWindow(const std::wstring* className, const std::wstring* title) {
    std::lock_guard guard(S().lock);
    auto window = FindLocalLocked(className ? className->c_str() : nullptr,
                                  title ? title->c_str() : nullptr, true);
    return window ? window->handle : 0;
}

bool QueueRaise(std::uint64_t handle) {
    bool wake = false;
    {
        std::lock_guard guard(S().lock);
        auto window = WindowLocked(static_cast<std::uintptr_t>(handle));
        if (!window || !IsPublic(*window))
            return false;
        auto thread = S().threads.find(window->owner);
        if (thread == S().threads.end())
            return false;
        const HWND hwnd = ToHandle<HWND>(window->handle);
        thread->second->sent.push_back([hwnd] {
            host::ActiveHost().Raise();
            if (IsIconic(hwnd)) {
                ShowWindow(hwnd, SW_RESTORE);  // restores and activates
            } else {
                SetForegroundWindow(hwnd);
            }
        });
        wake = NoteQueued(*thread->second);
    }
    if (wake)
        WakeHost();
    return true;
}

void ResetWindows(int taskbarChoice) {
    bool closeHost;
    {
        std::unique_lock held(S().lock);
        State& s = S();
        ThreadState& me = CurrentThread(held);
        for (const auto& window : s.windows)
            s.handles.Remove(window->handle);
        s.windows.clear();
        s.classes.clear();
        s.foreground = 0;
        s.focus = 0;
        s.closePending = false;
        s.cursor = POINT{0, 0};
        s.keys.fill(0);
        for (auto& [id, thread] : s.threads) {
            thread->posted.clear();
            thread->sent.clear();
            thread->quitPending = false;
        }
        s.mainThread = me.id;
        closeHost = s.hostWindowOpen;
        s.hostWindowOpen = false;
        s.hostWindowRequested = false;
        g_deviceReady = true;
        // 0: HHTaskbar, 1: Tray, 2: both, 3: none
        if (taskbarChoice == 0 || taskbarChoice == 2)
            AddTaskbarLocked(L"HHTaskbar", me.id);
        if (taskbarChoice == 1 || taskbarChoice == 2)
            AddTaskbarLocked(L"Tray", me.id);
    }
    if (closeHost)
        host::ActiveHost().CloseWindow();
}

DWORD FullScreenStateOf(HWND window) {
    std::lock_guard guard(S().lock);
    auto w = WindowLocked(Value(window));
    return w ? w->fullScreenState : 0;
}

std::string ToUtf8(LPCWSTR text) {
    return text ? ToUtf8(std::wstring(text)) : std::string();
}

std::string ToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(text[i]);
        // UTF-16 pairs that came through 32-bit wide text are joined.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            const auto low = static_cast<std::uint32_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring FromUtf8(const std::string& text) {
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        std::uint32_t c = length == 1   ? b
                          : length == 2 ? (b & 0x1F)
                          : length == 3 ? (b & 0x0F)
                                        : (b & 0x07);
        bool ok = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
        for (int k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3F);
        }
        if (!ok || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += static_cast<wchar_t>(0xFFFD);
            i += 1;
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

bool SameClassName(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) ==
                      std::towlower(static_cast<wint_t>(y));
           });
}

}  // namespace platform::detail

using namespace platform::detail;

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr ||
        windowClass->lpszClassName == nullptr ||
        IS_INTRESOURCE(Value(windowClass->lpszClassName)) ||
        windowClass->lpszClassName[0] == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::unique_lock held(S().lock);
    EnsureDeviceLocked(held);
    if (ClassLocked(windowClass->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    if (S().nextAtom == 0xFFFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    auto entry = std::make_shared<WindowClass>();
    entry->name = windowClass->lpszClassName;
    entry->atom = S().nextAtom++;
    entry->wc = *windowClass;
    entry->wc.lpszClassName = nullptr;  // the caller's text need not outlive the call
    entry->wc.lpszMenuName = nullptr;
    S().classes.push_back(entry);
    return entry->atom;
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    std::lock_guard guard(S().lock);
    auto entry = ClassLocked(className);
    if (!entry) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    if (entry->windows > 0) {
        SetLastError(ERROR_ACCESS_DENIED);  // the device refuses while windows of the class exist
        return FALSE;
    }
    S().classes.erase(std::remove(S().classes.begin(), S().classes.end(), entry),
                      S().classes.end());
    return TRUE;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) {
    std::shared_ptr<WindowObject> window;
    std::wstring classText;
    {
        std::unique_lock held(S().lock);
        EnsureDeviceLocked(held);
        auto windowClass = ClassLocked(className);
        if (!windowClass) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (parent != nullptr && !WindowLocked(Value(parent))) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        window =
            AddWindowLocked(windowClass, windowName ? windowName : L"", CurrentThread(held).id);
        window->style = style;
        window->exStyle = exStyle;
        window->parent = Value(parent);
        const LONG left = x == CW_USEDEFAULT ? kDefaultRect.left : x;
        const LONG top = x == CW_USEDEFAULT ? kDefaultRect.top : y;
        const std::int64_t w =
            width == CW_USEDEFAULT ? kDefaultRect.right - kDefaultRect.left : std::max(width, 0);
        const std::int64_t h =
            width == CW_USEDEFAULT ? kDefaultRect.bottom - kDefaultRect.top : std::max(height, 0);
        window->rect =
            RECT{left, top, static_cast<LONG>(std::min<std::int64_t>(left + w, INT32_MAX)),
                 static_cast<LONG>(std::min<std::int64_t>(top + h, INT32_MAX))};
        classText = windowClass->name;
    }
    const HWND hwnd = ToHandle<HWND>(window->handle);
    CREATESTRUCTW create{};
    create.lpCreateParams = parameter;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cy = window->rect.bottom - window->rect.top;
    create.cx = window->rect.right - window->rect.left;
    create.y = window->rect.top;
    create.x = window->rect.left;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = classText.c_str();
    create.dwExStyle = exStyle;
    if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);  // the procedure refused its creation
        return nullptr;
    }
    if ((style & WS_VISIBLE) != 0) {
        // As ShowWindow(SW_SHOW) would: shown, then activated.
        {
            std::lock_guard guard(S().lock);
            if (auto w = WindowLocked(window->handle))
                w->visible = true;
        }
        host::WindowDescription description;
        bool open;
        {
            std::lock_guard guard(S().lock);
            open = NeedHostWindowLocked(*window, description);
        }
        if (open)
            OpenHostWindow(description);
        if (window->parent == 0) {
            host::ActiveHost().Report(
                Report(host::DeviceChange::WindowShown, window.get(), ToUtf8(window->title)));
            Activate(window->handle);
        }
    }
    if (window->parent == 0)
        EnsureInstanceServer();  // other processes can find it now
    std::lock_guard guard(S().lock);
    if (!WindowLocked(window->handle))
        return nullptr;  // destroyed by its own procedure meanwhile
    SetLastError(ERROR_SUCCESS);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    std::shared_ptr<WindowObject> window;
    {
        std::unique_lock held(S().lock);
        window = WindowLocked(Value(hwnd));
        if (!window || window->destroying) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (window->owner != CurrentThread(held).id) {
            SetLastError(ERROR_ACCESS_DENIED);  // only the owner thread may destroy a window
            return FALSE;
        }
        window->destroying = true;
    }
    Deactivate(window->handle, false);
    // Children go first, as on the device.
    std::vector<HWND> children;
    {
        std::lock_guard guard(S().lock);
        for (const auto& w : S().windows) {
            if (w->parent == window->handle)
                children.push_back(ToHandle<HWND>(w->handle));
        }
    }
    for (HWND child : children)
        DestroyWindow(child);
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    bool closeHost;
    {
        std::lock_guard guard(S().lock);
        RemoveWindowLocked(window);
        closeHost = LastPublicGoneLocked();
    }
    if (!window->system && window->parent == 0)
        host::ActiveHost().Report(
            Report(host::DeviceChange::WindowDestroyed, window.get(), ToUtf8(window->title)));
    if (closeHost)
        host::ActiveHost().CloseWindow();
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    std::lock_guard guard(S().lock);
    auto object = S().handles.Find(Value(hwnd));
    return object && (object->kind == Kind::Window || object->kind == Kind::RemoteWindow) ? TRUE
                                                                                          : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard guard(S().lock);
    auto window = WindowLocked(Value(hwnd));
    return window && window->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
    std::lock_guard guard(S().lock);
    auto window = WindowLocked(Value(hwnd));
    return window && window->minimised ? TRUE : FALSE;
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE)
                SendMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        default:
            return 0;
    }
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::unique_lock held(S().lock);
    auto window = WindowOrErrorLocked(hwnd);
    if (!window) {
        return 0;
    }
    const WNDPROC procedure = window->windowClass->wc.lpfnWndProc;
    ThreadState& me = CurrentThread(held);
    if (window->owner == me.id) {
        held.unlock();
        return procedure(hwnd, message, wParam, lParam);
    }
    // Another thread's window: its thread runs the procedure inside its next message call
    // while this one waits (and meanwhile answers what is sent to it).
    auto found = S().threads.find(window->owner);
    if (found == S().threads.end())
        return 0;
    std::shared_ptr<ThreadState> target = found->second;
    struct Reply {
        bool done = false;
        LRESULT result = 0;
    };
    auto reply = std::make_shared<Reply>();
    target->sent.push_back([reply, hwnd, message, wParam, lParam] {
        const LRESULT result = SendMessageW(hwnd, message, wParam, lParam);
        bool wake;
        {
            std::lock_guard guard(S().lock);
            reply->done = true;
            reply->result = result;
            wake = NoteChanged();
        }
        if (wake)
            WakeHost();
    });
    if (NoteQueued(*target)) {
        held.unlock();
        WakeHost();
        held.lock();
    }
    WaitUntil(held, Clock::time_point::max(), [&] {
        RunSentLocked(held, me);
        return reply->done || target->dead;
    });
    return reply->result;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    bool wake = false;
    {
        std::unique_lock held(S().lock);
        if (hwnd == nullptr) {
            // A thread message for the calling thread.
            ThreadState& me = CurrentThread(held);
            me.posted.push_back(MSG{nullptr, message, wParam, lParam, GetTickCount(), S().cursor});
            return TRUE;
        }
        auto object = S().handles.Find(Value(hwnd));
        if (object && object->kind == Kind::RemoteWindow) {
            SetLastError(ERROR_ACCESS_DENIED);  // only raising reaches another process
            return FALSE;
        }
        if (!PostLocked(Value(hwnd), message, wParam, lParam, wake)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
    }
    if (wake)
        WakeHost();
    return TRUE;
}

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return PeekCore(message, window, filterMin, filterMax, removeFlags) == PeekResult::Found
               ? TRUE
               : FALSE;
}

BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    for (;;) {
        switch (PeekCore(message, window, filterMin, filterMax, PM_REMOVE)) {
            case PeekResult::Found:
                return message->message == WM_QUIT ? FALSE : TRUE;
            case PeekResult::BadWindow:
                return -1;
            case PeekResult::Empty:
                break;
        }
        std::unique_lock held(S().lock);
        ThreadState& me = CurrentThread(held);
        WaitUntil(held, Clock::time_point::max(), [&] {
            return !me.sent.empty() || HasMatchLocked(me, Value(window), filterMin, filterMax);
        });
    }
}

void PostQuitMessage(int exitCode) {
    std::unique_lock held(S().lock);
    ThreadState& me = CurrentThread(held);
    me.quitPending = true;
    me.quitCode = exitCode;
}

BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr || (message->message != WM_KEYDOWN && message->message != WM_KEYUP))
        return FALSE;
    if (message->message == WM_KEYDOWN) {
        std::unique_lock held(S().lock);
        const WPARAM character =
            message->wParam < 256 ? CharFor(static_cast<int>(message->wParam)) : 0;
        if (character != 0) {
            CurrentThread(held).posted.push_back(MSG{message->hwnd, WM_CHAR, character,
                                                     message->lParam, GetTickCount(), S().cursor});
        }
    }
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* message) {
    if (message == nullptr || message->hwnd == nullptr)
        return 0;
    {
        std::unique_lock held(S().lock);
        auto window = WindowLocked(Value(message->hwnd));
        if (!window || window->owner != CurrentThread(held).id) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
    }
    return SendMessageW(message->hwnd, message->message, message->wParam, message->lParam);
}

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    {
        std::unique_lock held(S().lock);
        EnsureDeviceLocked(held);
        if (auto window = FindLocalLocked(className, windowName, false))
            return ToHandle<HWND>(window->handle);
    }
    // Atoms mean nothing to another process.
    if (className != nullptr && IS_INTRESOURCE(Value(className)))
        return nullptr;
    const std::wstring classText = className ? className : L"";
    const std::wstring titleText = windowName ? windowName : L"";
    int pid = 0;
    std::uint64_t remote = 0;
    if (!FindRemoteWindow(className ? &classText : nullptr, windowName ? &titleText : nullptr, pid,
                          remote)) {
        SetLastError(ERROR_SUCCESS);
        return nullptr;
    }
    std::lock_guard guard(S().lock);
    const auto key = std::make_pair(pid, remote);
    auto cached = g_remoteHandles.find(key);
    if (cached != g_remoteHandles.end() && S().handles.Find(cached->second))
        return ToHandle<HWND>(cached->second);
    auto object = std::make_shared<RemoteWindowObject>();
    object->pid = pid;
    object->remoteHandle = remote;
    const std::uintptr_t value = S().handles.Insert(object);
    g_remoteHandles[key] = value;
    return ToHandle<HWND>(value);
}

BOOL SetForegroundWindow(HWND hwnd) {
    // A second instance passes the handle with its lowest bit set.
    const std::uintptr_t value = Value(hwnd) & ~static_cast<std::uintptr_t>(3);
    int pid = 0;
    std::uint64_t remote = 0;
    {
        std::lock_guard guard(S().lock);
        auto object = S().handles.Find(value);
        if (!object || (object->kind != Kind::Window && object->kind != Kind::RemoteWindow)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (object->kind == Kind::RemoteWindow) {
            pid = static_cast<RemoteWindowObject&>(*object).pid;
            remote = static_cast<RemoteWindowObject&>(*object).remoteHandle;
        }
    }
    if (pid != 0)
        return RaiseRemoteWindow(pid, remote) ? TRUE : FALSE;
    return Activate(value);
}

HWND GetForegroundWindow() {
    std::lock_guard guard(S().lock);
    return ToHandle<HWND>(S().foreground);
}

HWND SetFocus(HWND hwnd) {
    std::uintptr_t old;
    {
        std::unique_lock held(S().lock);
        if (hwnd != nullptr) {
            auto window = WindowLocked(Value(hwnd));
            if (!window || window->owner != CurrentThread(held).id) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
        }
        old = S().focus;
        if (old == Value(hwnd))
            return ToHandle<HWND>(old);
        S().focus = Value(hwnd);
    }
    if (old != 0)
        SendMessageW(ToHandle<HWND>(old), WM_KILLFOCUS, Value(hwnd), 0);
    if (hwnd != nullptr)
        SendMessageW(hwnd, WM_SETFOCUS, old, 0);
    return ToHandle<HWND>(old);
}

HWND GetFocus() {
    std::lock_guard guard(S().lock);
    return ToHandle<HWND>(S().focus);
}

BOOL ShowWindow(HWND hwnd, int command) {
    std::shared_ptr<WindowObject> window;
    bool wasVisible;
    host::WindowDescription description;
    bool openHost = false;
    Reports reports;
    {
        std::lock_guard guard(S().lock);
        window = WindowOrErrorLocked(hwnd);
        if (!window) {
            return FALSE;
        }
        wasVisible = window->visible;
        const std::string title = ToUtf8(window->title);
        const std::string className = ToUtf8(window->windowClass->name);
        switch (command) {
            case SW_HIDE:
                window->visible = false;
                reports.push_back(
                    window->system
                        ? Report(host::DeviceChange::TaskbarHidden, window.get(), className)
                        : Report(host::DeviceChange::WindowHidden, window.get(), title));
                break;
            case SW_SHOW:
            case SW_SHOWNORMAL:
            case SW_RESTORE:
                window->visible = true;
                if (command != SW_SHOW && window->minimised) {
                    window->minimised = false;
                    reports.push_back(
                        Report(host::DeviceChange::WindowRestored, window.get(), title));
                }
                reports.push_back(
                    window->system
                        ? Report(host::DeviceChange::TaskbarShown, window.get(), className)
                        : Report(host::DeviceChange::WindowShown, window.get(), title));
                openHost = NeedHostWindowLocked(*window, description);
                break;
            case SW_MINIMIZE:
                window->visible = true;
                window->minimised = true;
                if (!window->system)
                    reports.push_back(
                        Report(host::DeviceChange::WindowMinimised, window.get(), title));
                openHost = NeedHostWindowLocked(*window, description);
                break;
            default:
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
        }
        if (window->visible)
            window->style |= WS_VISIBLE;
        else
            window->style &= ~WS_VISIBLE;
    }
    if (openHost)
        OpenHostWindow(description);
    SendReports(reports);
    if (!window->system && window->parent == 0) {
        if (command == SW_HIDE || command == SW_MINIMIZE) {
            Deactivate(window->handle, true);
        } else {
            Activate(window->handle);
        }
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) {
    std::lock_guard guard(S().lock);
    if (!WindowLocked(Value(hwnd))) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;  // nothing is painted through the window: the display draws the screen
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    RECT rect;
    host::DeviceEvent report;
    {
        std::lock_guard guard(S().lock);
        auto window = WindowOrErrorLocked(hwnd);
        if (!window) {
            return FALSE;
        }
        const std::int64_t right = static_cast<std::int64_t>(x) + std::max(width, 0);
        const std::int64_t bottom = static_cast<std::int64_t>(y) + std::max(height, 0);
        rect = RECT{x, y, static_cast<LONG>(std::min<std::int64_t>(right, INT32_MAX)),
                    static_cast<LONG>(std::min<std::int64_t>(bottom, INT32_MAX))};
        window->rect = rect;
        report = Report(host::DeviceChange::WindowMoved, window.get(), ToUtf8(window->title), x, y,
                        rect.right - rect.left, rect.bottom - rect.top);
    }
    host::ActiveHost().Report(report);
    const auto pack = [](LONG a, LONG b) {
        return static_cast<LPARAM>(static_cast<std::uint32_t>(LOWORD(static_cast<ULONG_PTR>(a))) |
                                   static_cast<std::uint32_t>(LOWORD(static_cast<ULONG_PTR>(b)))
                                       << 16);
    };
    SendMessageW(hwnd, WM_MOVE, 0, pack(rect.left, rect.top));
    SendMessageW(hwnd, WM_SIZE, 0, pack(rect.right - rect.left, rect.bottom - rect.top));
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    std::lock_guard guard(S().lock);
    auto window = WindowLocked(Value(hwnd));
    if (!window || rect == nullptr) {
        SetLastError(window ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = window->rect;
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
            return host::kScreenWidth;
        case SM_CYSCREEN:
            return host::kScreenHeight;
        default:
            return 0;
    }
}

BOOL GetCursorPos(POINT* point) {
    if (point == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(S().lock);
    *point = S().cursor;
    return TRUE;
}

SHORT GetAsyncKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey >= 256)
        return 0;
    std::lock_guard guard(S().lock);
    auto& key = S().keys[static_cast<std::size_t>(virtualKey)];
    const int state = ((key & 1) != 0 ? 0x8000 : 0) | ((key & 2) != 0 ? 1 : 0);
    key &= static_cast<std::uint8_t>(~2u);
    return static_cast<SHORT>(static_cast<std::int16_t>(static_cast<std::uint16_t>(state)));
}

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
    const std::string captionText = caption ? ToUtf8(caption) : std::string("Error");
    const std::string bodyText = ToUtf8(text);
    if (!host::ActiveHost().ShowMessageBox(captionText, bodyText)) {
        std::fprintf(stderr, "%s: %s\n", captionText.c_str(), bodyText.c_str());
        std::fflush(stderr);
    }
    return IDOK;
}

BOOL PtInRect(const RECT* rect, POINT point) {
    if (rect == nullptr)
        return FALSE;
    return point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                   point.y < rect->bottom
               ? TRUE
               : FALSE;
}

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (rect == nullptr)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}

BOOL SHFullScreen(HWND hwnd, DWORD state) {
    host::DeviceEvent report;
    {
        std::lock_guard guard(S().lock);
        auto window = WindowOrErrorLocked(hwnd);
        if (!window) {
            return FALSE;
        }
        window->fullScreenState = state;
        report = Report(host::DeviceChange::FullScreen, window.get(), ToUtf8(window->title),
                        static_cast<long>(state));
    }
    host::ActiveHost().Report(report);
    return TRUE;
}
