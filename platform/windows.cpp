// Window classes, windows and activation: creating and destroying windows, showing, moving and
// finding them, the foreground window and the focus, and the desktop window that opens with the
// device's first visible top-level window.
#include <algorithm>
#include <cwctype>
#include <utility>

#include "platform/internal.h"

namespace platform::detail {

namespace {

// Where CW_USEDEFAULT puts a window: between the 26-pixel taskbar and the menu bar.
constexpr RECT kDefaultRect{0, 26, 240, 294};

// Undoes AddWindowLocked. The caller's own pointer keeps the object alive after the list lets go
// of it. The foreground is not touched here, so DestroyWindow gives it up first.
void RemoveWindowLocked(const std::shared_ptr<WindowObject>& window) {
    State& s = S();
    s.handles.Remove(window->handle);
    s.windows.erase(std::remove(s.windows.begin(), s.windows.end(), window), s.windows.end());
    // UnregisterClassW refuses a class while this count is above zero.
    --window->windowClass->windows;
    if (s.focus == window->handle)
        s.focus = 0;
}

bool ClassMatches(const WindowObject& window, LPCWSTR className) {
    return className == nullptr || SameClassName(window.windowClass->name, className);
}

// Returns the first match in order of creation. A null class or title matches any; class names
// compare without regard to case, titles exactly. A window being destroyed is not found. With
// publicOnly the taskbars are left out as well.
std::shared_ptr<WindowObject> FindLocalLocked(LPCWSTR className, LPCWSTR title, bool publicOnly) {
    for (const auto& window : S().windows) {
        if (window->destroying)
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

// Classes go by name: an atom names none.
std::shared_ptr<WindowClass> ClassLocked(LPCWSTR className) {
    // The atom test must come before the comparison, which would otherwise read the small number
    // as the address of a text.
    if (className == nullptr || IS_INTRESOURCE(Value(className)))
        return nullptr;
    for (const auto& windowClass : S().classes) {
        if (SameClassName(windowClass->name, className))
            return windowClass;
    }
    return nullptr;
}

// Hands work to the thread that owns a window, run inside its next message call.
bool QueueToOwnerLocked(const WindowObject& window, std::function<void()> task, HostWake& wake) {
    // False means the owner has no thread record, and the task is dropped. Callers declare their
    // HostWake before the lock, so it is destroyed only after the lock is released.
    auto thread = S().threads.find(window.owner);
    if (thread == S().threads.end())
        return false;
    thread->second->sent.push_back(std::move(task));
    wake.Note(NoteQueued(*thread->second));
    return true;
}

// Sends WM_ACTIVATE to both sides of a foreground change. A procedure may change the
// foreground again meanwhile (the shell takes it back at once); the later change wins. Another
// thread's window is activated by its own thread, in its next message call, as the procedures
// run only there.
BOOL Activate(std::uintptr_t target) {
    std::uintptr_t old;
    bool oldMinimised = false;
    Reports reports;
    {
        HostWake wake;
        std::unique_lock held(S().lock);
        auto window = WindowLocked(target);
        // Taskbars and windows being destroyed cannot become the foreground window.
        if (!window || !IsPublic(*window)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // TRUE here means only that the work was queued. The task calls Activate again on the
        // owner's thread, where this test no longer holds, and looks the window up afresh in case
        // it has gone by then.
        if (window->owner != CurrentThread(held).id)
            return QueueToOwnerLocked(*window, [target] { Activate(target); }, wake) ? TRUE : FALSE;
        // A window that already has the foreground gets no second WM_ACTIVATE and no report.
        if (S().foreground == target)
            return TRUE;
        old = S().foreground;
        if (auto previous = WindowLocked(old))
            oldMinimised = previous->minimised;
        S().foreground = target;
        // A close left pending goes once to the window that now takes the foreground. It is posted
        // as SC_CLOSE, which DefWindowProcW turns into WM_CLOSE, so the program can still answer
        // it in its own way.
        if (S().closePending) {
            S().closePending = false;
            PostLocked(target, WM_SYSCOMMAND, SC_CLOSE, 0, wake);
        }
        reports.push_back(
            Report(host::DeviceChange::Foreground, window.get(), ToUtf8(window->title)));
    }
    // The lock is free from here on: the host and the window procedures may call back into
    // functions that take it.
    SendReports(reports);
    if (old != 0) {
        SendMessageW(ToHandle<HWND>(old), WM_ACTIVATE,
                     ActivationParameter(WA_INACTIVE, oldMinimised), static_cast<LPARAM>(target));
    }
    bool still;
    bool minimised = false;
    {
        std::lock_guard guard(S().lock);
        auto window = WindowLocked(target);
        // Looks again, as the old window's procedure has just run. If A, on losing the foreground
        // to B, calls SetForegroundWindow for itself, the foreground is A again by now, and B must
        // not be told that it is active.
        still = S().foreground == target && window;
        if (window)
            minimised = window->minimised;
    }
    if (still) {
        SendMessageW(ToHandle<HWND>(target), WM_ACTIVATE, ActivationParameter(WA_ACTIVE, minimised),
                     static_cast<LPARAM>(old));
    }
    return TRUE;
}

// The window stops being the foreground window (hidden, minimised).
void Deactivate(std::uintptr_t window, bool notify) {
    bool minimised = false;
    Reports reports;
    {
        HostWake wake;
        std::unique_lock held(S().lock);
        // Hiding or minimising a background window changes no activation, so nothing is reported
        // or sent.
        if (S().foreground != window)
            return;
        S().foreground = 0;
        if (auto w = WindowLocked(window)) {
            minimised = w->minimised;
            // Another thread's window hears of it from its own thread.
            if (notify && w->owner != CurrentThread(held).id) {
                // Worked out now, so the message carries the minimised state of this moment even
                // if the window is restored before its thread runs the task.
                const WPARAM parameter = ActivationParameter(WA_INACTIVE, minimised);
                QueueToOwnerLocked(
                    *w,
                    [window, parameter] {
                        SendMessageW(ToHandle<HWND>(window), WM_ACTIVATE, parameter, 0);
                    },
                    wake);
                // The queued task sends the message, so the direct send at the end must not repeat
                // it.
                notify = false;
            }
        }
        // A null window is reported as handle 0: nothing has the foreground.
        reports.push_back(Report(host::DeviceChange::Foreground, nullptr));
    }
    SendReports(reports);
    if (notify)
        SendMessageW(ToHandle<HWND>(window), WM_ACTIVATE,
                     ActivationParameter(WA_INACTIVE, minimised), 0);
}

// The first visible top-level window opens the desktop window.
bool NeedHostWindowLocked(const WindowObject& window, host::WindowDescription& description) {
    if (!IsPublic(window) || !window.visible || S().hostWindowRequested)
        return false;
    // Set under the same lock as the test, so of two threads showing windows at once only one gets
    // true and opens the desktop window. The caller does that with OpenHostWindow after releasing
    // the lock.
    S().hostWindowRequested = true;
    description.title = ToUtf8(window.title);
    if (auto icon = FindAs<IconObject>(Value(window.windowClass->wc.hIcon), Kind::Icon))
        description.icon = icon->image;
    return true;
}

void OpenHostWindow(const host::WindowDescription& description) {
    // The host is called without the lock, so the request can be withdrawn meanwhile by
    // LastPublicGoneLocked or ResetWindows. The window is recorded as open only if the host opened
    // it and the request still stands.
    const bool open = host::ActiveHost().OpenWindow(description);
    std::lock_guard guard(S().lock);
    S().hostWindowOpen = open && S().hostWindowRequested;
}

// True when the desktop window has to be closed, which the caller does after releasing the lock.
// Hidden and minimised windows still count as present; taskbars do not.
bool LastPublicGoneLocked() {
    if (!S().hostWindowRequested)
        return false;
    for (const auto& w : S().windows) {
        if (IsPublic(*w))
            return false;
    }
    // Cleared so that the next visible window asks for a desktop window again.
    S().hostWindowRequested = false;
    const bool wasOpen = S().hostWindowOpen;
    S().hostWindowOpen = false;
    return wasOpen;
}

}  // namespace

// Call it without the lock held. The reports go out in the order in which they were collected.
void SendReports(const Reports& reports) {
    for (const auto& report : reports)
        host::ActiveHost().Report(report);
}

// Only builds the event and sends nothing, so it can be called under the lock while the window's
// state is steady. The four numbers depend on the change: MoveWindow passes left, top, width and
// height.
host::DeviceEvent Report(host::DeviceChange change, const WindowObject* window, std::string text,
                         long a, long b, long c, long d) {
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

// A window of another process has a handle of kind RemoteWindow, so the calls that look windows up
// here treat it as no window.
std::shared_ptr<WindowObject> WindowLocked(std::uintptr_t value) {
    return FindAs<WindowObject>(value, Kind::Window);
}

std::shared_ptr<WindowObject> WindowOrErrorLocked(HWND hwnd) {
    auto window = WindowLocked(Value(hwnd));
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return window;
}

bool IsPublic(const WindowObject& window) {
    return !window.system && !window.destroying;
}

// The handle table and the window list both hold the new window, and its class counts it.
// RemoveWindowLocked has to undo all three.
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

// The low word holds the state and the high word is nonzero for a minimised window: WA_ACTIVE,
// which is 1, gives 0x10001 when minimised.
WPARAM ActivationParameter(WORD state, bool minimised) {
    return static_cast<WPARAM>(state) | (minimised ? 0x10000u : 0u);
}

RECT RectFromSize(LONG left, LONG top, int width, int height) {
    // The sums are made in 64 bits so that they cannot overflow. Left 2147483600 with width 100 is
    // capped at 2147483647, and a negative size counts as 0, so left 10 with width -5 gives right
    // 10.
    const std::int64_t right = static_cast<std::int64_t>(left) + std::max(width, 0);
    const std::int64_t bottom = static_cast<std::int64_t>(top) + std::max(height, 0);
    return RECT{left, top, static_cast<LONG>(std::min<std::int64_t>(right, INT32_MAX)),
                static_cast<LONG>(std::min<std::int64_t>(bottom, INT32_MAX))};
}

std::uint64_t FindPublishedWindow(const std::wstring* className, const std::wstring* title) {
    std::lock_guard guard(S().lock);
    auto window = FindLocalLocked(className ? className->c_str() : nullptr,
                                  title ? title->c_str() : nullptr, true);
    return window ? window->handle : 0;
}

// True means the request was queued, not that the window is in front yet.
bool QueueRaise(std::uint64_t handle) {
    HostWake wake;
    std::lock_guard guard(S().lock);
    auto window = WindowLocked(static_cast<std::uintptr_t>(handle));
    if (!window || !IsPublic(*window))
        return false;
    // The task keeps the handle and not the object, so a window destroyed before the task runs is
    // simply not found by the calls in it.
    const HWND hwnd = ToHandle<HWND>(window->handle);
    return QueueToOwnerLocked(
        *window,
        [hwnd] {
            host::ActiveHost().Raise();
            if (IsIconic(hwnd)) {
                ShowWindow(hwnd, SW_RESTORE);  // restores and activates
            } else {
                SetForegroundWindow(hwnd);
            }
        },
        wake);
}

// Drops everything at once: no window gets WM_DESTROY and no report is sent. The calling thread
// becomes the main thread and the owner of the new taskbars.
void ResetWindows(platform::testing::Taskbar taskbar) {
    bool closeHost;
    {
        std::unique_lock held(S().lock);
        State& s = S();
        ThreadState& me = CurrentThread(held);
        // The handles are taken from the list, so they must be removed before it is cleared, or
        // they would go on naming the old windows.
        for (const auto& window : s.windows)
            s.handles.Remove(window->handle);
        s.windows.clear();
        s.classes.clear();
        s.foreground = 0;
        s.focus = 0;
        s.closePending = false;
        s.cursor = POINT{0, 0};
        s.keys.fill(false);
        // The thread records stay and only their contents are emptied, so tasks still queued for
        // old windows never run.
        for (auto& [id, thread] : s.threads) {
            thread->posted.clear();
            thread->sent.clear();
            thread->quitPending = false;
            thread->keyState.fill(0);
        }
        s.mainThread = me.id;
        ++s.changes;  // the last main thread's idle wait is over
        // Read before the flag is cleared; the host is told to close only after the lock is
        // released.
        closeHost = s.hostWindowOpen;
        s.hostWindowOpen = false;
        s.hostWindowRequested = false;
        // Keeps EnsureDeviceLocked from adding its own taskbar to the chosen set, which matters
        // most when that set is None.
        s.deviceReady = true;
        AddTaskbarsLocked(taskbar, me.id);
    }
    if (closeHost)
        host::ActiveHost().CloseWindow();
}

bool SameClassName(const std::wstring& a, const std::wstring& b) {
    // The lengths are compared first because std::equal is given no end for b and reads as many
    // characters from it as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(static_cast<wint_t>(x)) ==
                      std::towlower(static_cast<wint_t>(y));
           });
}

}  // namespace platform::detail

using namespace platform::detail;

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    // A class needs a procedure and a name given as text that is not empty. An atom is ruled out
    // before the first character is read, as it is not an address.
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr ||
        windowClass->lpszClassName == nullptr ||
        IS_INTRESOURCE(Value(windowClass->lpszClassName)) ||
        windowClass->lpszClassName[0] == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::unique_lock held(S().lock);
    EnsureDeviceLocked(held);
    // Names compare without regard to case, so "Main" and "MAIN" cannot both be registered.
    if (ClassLocked(windowClass->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // The last atom handed out is 0xFFFE. Stopping there keeps the counter within 16 bits and 0
    // free to mean failure. Atoms of unregistered classes are not used again.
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

// The class goes by name alone; the instance is not looked at.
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

// Works in steps with the lock released between them, because the window's procedure runs during
// the call: the window is added, WM_CREATE is sent, the window is shown and activated if its style
// asks for it, and its class is published last. The procedure may destroy the window at any of
// these steps, so the later ones look the handle up again.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID parameter) {
    // Holds the object for the whole call, even if the procedure destroys the window.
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
        if (parent != nullptr) {
            SetLastError(ERROR_NOT_SUPPORTED);  // top-level windows only
            return nullptr;
        }
        window =
            AddWindowLocked(windowClass, windowName ? windowName : L"", CurrentThread(held).id);
        // CW_USEDEFAULT in x sets the top as well and y is ignored; in width it sets the height as
        // well. With both, the window covers 0, 26 to 240, 294, which is 240 by 268.
        const LONG left = x == CW_USEDEFAULT ? kDefaultRect.left : x;
        const LONG top = x == CW_USEDEFAULT ? kDefaultRect.top : y;
        const bool defaultSize = width == CW_USEDEFAULT;
        window->rect =
            RectFromSize(left, top, defaultSize ? kDefaultRect.right - kDefaultRect.left : width,
                         defaultSize ? kDefaultRect.bottom - kDefaultRect.top : height);
        // Copied so that the text WM_CREATE points to does not depend on the class once the lock
        // is released.
        classText = windowClass->name;
    }
    const HWND hwnd = ToHandle<HWND>(window->handle);
    CREATESTRUCTW create{};
    create.lpCreateParams = parameter;
    create.hInstance = instance;
    create.hMenu = menu;
    // Position and size come from the finished rectangle, so the procedure sees real numbers and
    // not CW_USEDEFAULT or a negative size.
    create.cy = window->rect.bottom - window->rect.top;
    create.cx = window->rect.right - window->rect.left;
    create.y = window->rect.top;
    create.x = window->rect.left;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = classText.c_str();
    create.dwExStyle = exStyle;
    if (SendMessageW(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        // The window already exists, so a refusal takes the normal way out and the procedure gets
        // WM_DESTROY too. The error is set afterwards because DestroyWindow may set one of its
        // own.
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
        // The desktop window opens before the window is reported as shown and activated.
        if (open)
            OpenHostWindow(description);
        host::ActiveHost().Report(
            Report(host::DeviceChange::WindowShown, window.get(), ToUtf8(window->title)));
        Activate(window->handle);
    }
    PublishClass(window->windowClass->name);  // other processes can find it now
    std::lock_guard guard(S().lock);
    if (!WindowLocked(window->handle))
        return nullptr;  // destroyed by its own procedure meanwhile
    // Clears an error that an earlier call, or one made by the procedure, may have left.
    SetLastError(ERROR_SUCCESS);
    return hwnd;
}

// The order matters: the window is marked, gives up the foreground, gets WM_DESTROY while its
// handle still works, and only then leaves the tables.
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
        // Set under the same lock as the test above, so a DestroyWindow called from the WM_DESTROY
        // handler is refused instead of starting over.
        window->destroying = true;
    }
    Deactivate(window->handle, false);
    SendMessageW(hwnd, WM_DESTROY, 0, 0);
    bool closeHost;
    {
        std::lock_guard guard(S().lock);
        RemoveWindowLocked(window);
        // Asked after the removal, though a window marked as destroying no longer counts in any
        // case.
        closeHost = LastPublicGoneLocked();
    }
    // The local pointer still holds the title and the handle number, so the report can name a
    // window that is already gone.
    if (!window->system)
        host::ActiveHost().Report(
            Report(host::DeviceChange::WindowDestroyed, window.get(), ToUtf8(window->title)));
    if (closeHost)
        host::ActiveHost().CloseWindow();
    return TRUE;
}

// Also true for a handle FindWindowW gave for another process's window, and for a window still
// handling its WM_DESTROY.
BOOL IsWindow(HWND hwnd) {
    std::lock_guard guard(S().lock);
    auto object = S().handles.Find(Value(hwnd));
    return object && (object->kind == Kind::Window || object->kind == Kind::RemoteWindow) ? TRUE
                                                                                          : FALSE;
}

// A minimised window still counts as visible, since SW_MINIMIZE sets both marks.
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

// Carries the default way of closing: SC_CLOSE sends WM_CLOSE, and WM_CLOSE destroys the window. A
// procedure that answers WM_CLOSE itself can therefore keep its window open.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_SYSCOMMAND:
            // The low four bits of the command are not part of it, so 0xF063 closes just as 0xF060
            // does.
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

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    // Classes go by name: an atom names none.
    if (className != nullptr && IS_INTRESOURCE(Value(className)))
        return nullptr;
    {
        std::unique_lock held(S().lock);
        EnsureDeviceLocked(held);
        // This process's own windows come first, taskbars included; other processes are asked only
        // when none of them matches.
        if (auto window = FindLocalLocked(className, windowName, false))
            return ToHandle<HWND>(window->handle);
    }
    const std::wstring classText = className ? className : L"";
    const std::wstring titleText = windowName ? windowName : L"";
    int pid = 0;
    std::uint64_t remote = 0;
    // Null pointers are passed on as null, so "any title" stays apart from an empty title. The
    // search runs with the lock free, so this process's other threads can go on meanwhile.
    if (!FindRemoteWindow(className ? &classText : nullptr, windowName ? &titleText : nullptr, pid,
                          remote)) {
        // Finding nothing is not an error, so an older error code is cleared.
        SetLastError(ERROR_SUCCESS);
        return nullptr;
    }
    std::lock_guard guard(S().lock);
    const auto key = std::make_pair(pid, remote);
    auto cached = S().remoteHandles.find(key);
    // The same remote window gives the same handle on each call. The table is checked too, as a
    // remembered number is of use only while it still names an object.
    if (cached != S().remoteHandles.end() && S().handles.Find(cached->second))
        return ToHandle<HWND>(cached->second);
    auto object = std::make_shared<RemoteWindowObject>();
    object->pid = pid;
    object->remoteHandle = remote;
    const std::uintptr_t value = S().handles.Insert(object);
    S().remoteHandles[key] = value;
    return ToHandle<HWND>(value);
}

BOOL SetForegroundWindow(HWND hwnd) {
    // A second instance passes the handle with its lowest bit set.
    const std::uintptr_t value = Value(hwnd) & ~static_cast<std::uintptr_t>(3);
    int pid = 0;
    std::uint64_t remote = 0;
    {
        std::lock_guard guard(S().lock);
        // The mask cleared the two lowest bits, so 0x1001 finds the window 0x1000. This relies on
        // handles never using those bits.
        auto object = S().handles.Find(value);
        if (!object || (object->kind != Kind::Window && object->kind != Kind::RemoteWindow)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (object->kind == Kind::RemoteWindow) {
            // The cast holds because the kind was just tested. Both numbers are copied out so that
            // the other process is asked without the lock.
            pid = static_cast<RemoteWindowObject&>(*object).pid;
            remote = static_cast<RemoteWindowObject&>(*object).remoteHandle;
        }
    }
    // A pid of 0 means the window is a local one.
    if (pid != 0)
        return RaiseRemoteWindow(pid, remote) ? TRUE : FALSE;
    return Activate(value);
}

HWND GetForegroundWindow() {
    std::lock_guard guard(S().lock);
    return ToHandle<HWND>(S().foreground);
}

// Null clears the focus. The result is the window that had it before, so null means either that
// none had it or that the call failed. There is one focus for the whole device, and no message is
// sent when it moves.
HWND SetFocus(HWND hwnd) {
    std::unique_lock held(S().lock);
    if (hwnd != nullptr) {
        auto window = WindowLocked(Value(hwnd));
        if (!window || window->owner != CurrentThread(held).id) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    }
    return ToHandle<HWND>(std::exchange(S().focus, Value(hwnd)));
}

// The result tells whether the window was visible before, not whether the call worked. The state
// changes under the lock; then the desktop window is opened if needed, the reports go out, and the
// activation follows.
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
                // Taskbars are reported by class name because they are made with an empty title.
                reports.push_back(
                    window->system
                        ? Report(host::DeviceChange::TaskbarHidden, window.get(), className)
                        : Report(host::DeviceChange::WindowHidden, window.get(), title));
                break;
            case SW_SHOW:
            case SW_SHOWNORMAL:
            case SW_RESTORE:
                window->visible = true;
                // SW_SHOW leaves a minimised window minimised; only SW_SHOWNORMAL and SW_RESTORE
                // bring it back. The restored report goes ahead of the shown one.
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
                // Minimising a hidden window makes it visible, so this too can be what opens the
                // desktop window.
                window->visible = true;
                window->minimised = true;
                if (!window->system)
                    reports.push_back(
                        Report(host::DeviceChange::WindowMinimised, window.get(), title));
                openHost = NeedHostWindowLocked(*window, description);
                break;
            default:
                // An unknown command returns before anything is changed or reported.
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
        }
    }
    if (openHost)
        OpenHostWindow(description);
    SendReports(reports);
    // Taskbars are left out of activation: Activate would refuse them and set an error.
    if (!window->system) {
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
    host::DeviceEvent report;
    {
        std::lock_guard guard(S().lock);
        auto window = WindowOrErrorLocked(hwnd);
        if (!window) {
            return FALSE;
        }
        const RECT rect = RectFromSize(x, y, width, height);
        window->rect = rect;
        // The size comes from the stored rectangle, so the host hears what was kept: a width of -5
        // is reported as 0. The repaint flag is ignored.
        report = Report(host::DeviceChange::WindowMoved, window.get(), ToUtf8(window->title), x, y,
                        rect.right - rect.left, rect.bottom - rect.top);
    }
    host::ActiveHost().Report(report);
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    std::lock_guard guard(S().lock);
    auto window = WindowLocked(Value(hwnd));
    if (!window || rect == nullptr) {
        // When both the handle and the pointer are bad, the handle's error is the one set.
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
            // An index not handled here gives 0 and sets no error.
            return 0;
    }
}

BOOL PtInRect(const RECT* rect, POINT point) {
    if (rect == nullptr)
        return FALSE;
    // The right and bottom edges lie outside. In 0, 0, 240, 26 the point 239, 25 is inside and
    // 240, 25 is not, so a rectangle without width or height holds no point.
    return point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                   point.y < rect->bottom
               ? TRUE
               : FALSE;
}

// The edges are stored as given and not put in order, so a right edge left of the left one stays,
// and PtInRect then finds no point inside.
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom) {
    if (rect == nullptr)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}
