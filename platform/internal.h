// Internal state of the core services stand-in, shared by its source files (the public calls
// are in coredll.h and aygshell.h).
//
// Everything the device keeps (the handle table, window classes, windows, per-thread message
// queues, foreground, cursor and keys) lives in one State object behind one mutex. Waiting
// threads sleep on one condition variable; the device's main thread sleeps inside the host
// instead (ActiveHost().WaitAndDispatch), so that desktop events reach it while it waits, or,
// repeating a wait that timed out there with nothing changed since, in a poll of what the host
// named as its idle wait (Host::IdleWait).
// Window procedures and host calls always run with the lock released: a procedure may call
// back into any function here, and the host calls back into the event sink.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/coredll.h"
#include "platform/host/host.h"
#include "platform/resources.h"
#include "platform/testing.h"
#include "platform/utf8.h"

namespace platform::detail {

enum class Kind { Event, Thread, Window, RemoteWindow, Icon, Instance, Resource };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
};

struct EventObject : Object {
    EventObject(bool manual, bool initial)
        : Object(Kind::Event), manualReset(manual), signalled(initial) {}
    bool manualReset;
    bool signalled;
};

struct ThreadObject : Object {
    ThreadObject() : Object(Kind::Thread) {}
    DWORD id = 0;
    DWORD suspendCount = 0;
    bool ended = false;
};

struct WindowClass {
    std::wstring name;
    ATOM atom = 0;
    WNDCLASSW wc{};
    int windows = 0;
};

struct WindowObject : Object {
    WindowObject() : Object(Kind::Window) {}
    std::uintptr_t handle = 0;
    std::shared_ptr<WindowClass> windowClass;
    std::wstring title;
    RECT rect{};
    DWORD owner = 0;  // thread id
    bool visible = false;
    bool minimised = false;
    bool destroying = false;
    bool system = false;  // the device's own windows (taskbar): never published or raised
    DWORD fullScreenState = 0;
};

// Another process's top-level window, found through the single-instance service.
struct RemoteWindowObject : Object {
    RemoteWindowObject() : Object(Kind::RemoteWindow) {}
    int pid = 0;
    std::uint64_t remoteHandle = 0;
};

struct IconObject : Object {
    IconObject() : Object(Kind::Icon) {}
    host::Image image;
};

struct InstanceObject : Object {
    InstanceObject() : Object(Kind::Instance) {}
    const ResourceTable* table = nullptr;
};

struct ResourceObject : Object {
    ResourceObject() : Object(Kind::Resource) {}
    const ResourceEntry* entry = nullptr;
};

// Handle values: (slot + 1) << 16 | (generation & 0x3FFF) << 2. The two low bits stay clear
// and a freed slot comes back with another generation, so a stale value is refused.
class HandleTable {
  public:
    std::uintptr_t Insert(std::shared_ptr<Object> object);
    // The object behind a handle, valid while the state lock stays held; null when none.
    Object* Lookup(std::uintptr_t value) const;
    std::shared_ptr<Object> Find(std::uintptr_t value) const;
    bool Remove(std::uintptr_t value);

  private:
    struct Slot {
        std::shared_ptr<Object> object;
        std::uint32_t generation = 1;
    };
    std::vector<Slot> m_slots;
    std::deque<std::size_t> m_free;  // oldest first, so a slot rests before its reuse
};

// The last wait a thread found nothing ready for, and the state's change count then (see
// State::changes): while the count stands, the same wait would find nothing again, and need
// not look up its handles. Only waits on a few handles are kept. The main thread's also keeps
// the host's idle wait after the wait timed out there (see RepeatIdleWait in kernel.cpp).
struct QuietWait {
    static constexpr DWORD kMostHandles = 4;
    bool kept = false;
    std::uint64_t changes = 0;
    DWORD count = 0;
    std::array<HANDLE, kMostHandles> handles{};
    bool messages = false;
    DWORD wakeMask = 0;
    host::IdleDescriptors idle;   // none (count 0) unless the wait timed out in an idle host
    std::uint64_t hostCalls = 0;  // host::HostCalls() then: idle holds while it stands
    // A repeat polled idle until its time-out: the peek right after it finds nothing.
    bool polled = false;

    bool SameWait(DWORD n, const HANDLE* waited, bool withMessages, DWORD mask) const {
        return kept && count == n && messages == withMessages &&
               (!withMessages || wakeMask == mask) &&
               std::equal(waited, waited + n, handles.begin());
    }
    bool Matches(std::uint64_t now, DWORD n, const HANDLE* waited, bool withMessages,
                 DWORD mask) const {
        return changes == now && SameWait(n, waited, withMessages, mask);
    }
    void Keep(std::uint64_t now, DWORD n, const HANDLE* waited, bool withMessages, DWORD mask) {
        idle = {};
        kept = n <= kMostHandles;
        if (!kept)
            return;
        changes = now;
        count = n;
        std::copy(waited, waited + n, handles.begin());
        messages = withMessages;
        wakeMask = mask;
    }
};

struct ThreadState {
    DWORD id = 0;
    std::deque<MSG> posted;
    bool quitPending = false;
    int quitCode = 0;
    // Work that other threads hand to this one (a raise asked for by another process), run
    // inside its message calls.
    std::deque<std::function<void()>> sent;
    // GetKeyState's view: bit 0 toggled, bit 7 down, as of the key messages taken so far.
    std::array<std::uint8_t, 256> keyState{};
};

struct State {
    std::mutex lock;
    std::condition_variable changed;
    HandleTable handles;
    std::vector<std::shared_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;
    std::vector<std::shared_ptr<WindowObject>> windows;  // creation order
    std::unordered_map<DWORD, std::shared_ptr<ThreadState>> threads;
    DWORD nextThreadId = 1;
    DWORD mainThread = 0;
    // The main thread is inside the host's wait, or polling the host's idle descriptors (then
    // set and read without the lock: see RepeatIdleWait).
    std::atomic<bool> mainWaiting{false};
    // Moves with everything that can end a wait: NoteQueued and NoteChanged (an event set, a
    // thread ended, a message posted or sent, a quit asked for), a handle closed and a new
    // main thread. Written under the lock; the main thread's idle repeat reads it without.
    std::atomic<std::uint64_t> changes{0};
    // When the main thread's last wait in the host ended at its deadline: a look at the host
    // right after it (a peek following a timed-out wait) would find nothing new.
    std::chrono::steady_clock::time_point hostLookedAt{};
    std::uintptr_t foreground = 0;
    std::uintptr_t focus = 0;
    POINT cursor{};
    std::array<bool, 256> keys{};  // which keys are down
    bool closePending = false;     // a close request came before any window could take it
    bool hostWindowRequested = false;
    bool hostWindowOpen = false;
    bool deviceReady = false;  // the device's own windows (the taskbar) exist
    // Handles of other processes' windows found so far, by (pid, their handle value).
    std::map<std::pair<int, std::uint64_t>, std::uintptr_t> remoteHandles;
    std::unordered_map<const ResourceTable*, std::uintptr_t> instances;
    std::unordered_map<const ResourceEntry*, std::uintptr_t> resources;
    std::unordered_map<const ResourceEntry*, std::uintptr_t> icons;
};

// Never destroyed: detached threads may still touch it while the process exits.
State& S();

// The calling thread's record (created on first use) and whether it is the main thread.
ThreadState& CurrentThread(std::unique_lock<std::mutex>& held);
bool IsMainThreadLocked(const ThreadState& thread);
void RegisterThread(DWORD id);  // the calling thread, created by CreateThread
void UnregisterThread();

template <class T>
std::shared_ptr<T> FindAs(std::uintptr_t value, Kind kind) {
    auto object = S().handles.Find(value);
    if (!object || object->kind != kind)
        return nullptr;
    return std::static_pointer_cast<T>(object);
}
inline std::uintptr_t Value(const void* handle) {
    return reinterpret_cast<std::uintptr_t>(handle);
}
template <class H>
H ToHandle(std::uintptr_t value) {
    return reinterpret_cast<H>(value);
}

using Clock = std::chrono::steady_clock;
// Milliseconds of the steady clock, wrapping: the time stamp of a message.
DWORD TickCount();

// Wakes a thread whose queue or sent list changed: the main thread through the host (after
// the caller has released the lock, see HostWake), the others through the condvar.
// Returns true when the host must be woken.
bool NoteQueued(const ThreadState& target);
// Something any waiter may be blocked on changed (an event, a thread's end, a reply).
bool NoteChanged();
void WakeHost();

// The main thread's peek right after a repeat of its wait polled the idle host until the
// time-out, with nothing counted since: the queue is as empty as the wait found it, and the
// host has nothing the poll would not have shown. Once per such wait; without the lock or the
// clock.
bool NothingSinceIdleWait();

// Wakes the host once the state lock is released, when a change made under the lock asked for
// it (NoteQueued, NoteChanged). Host calls never run under the lock: the host calls back into
// the event sink, which takes it. Declared before the lock it outlives:
//     HostWake wake;
//     std::lock_guard guard(S().lock);
//     wake.Note(NoteChanged());
class HostWake {
  public:
    HostWake() = default;
    HostWake(const HostWake&) = delete;
    HostWake& operator=(const HostWake&) = delete;
    ~HostWake() {
        if (m_needed)
            WakeHost();
    }
    void Note(bool needed) { m_needed = m_needed || needed; }

  private:
    bool m_needed = false;
};

// Posts to a window's owner under the lock; false when the window or its thread is gone.
bool PostLocked(std::uintptr_t window, UINT message, WPARAM wParam, LPARAM lParam, HostWake& wake);
// Runs the work that other threads handed to the calling thread. Lock held on entry and exit.
void RunSentLocked(std::unique_lock<std::mutex>& held, ThreadState& thread);
// The queue holds a message that the wake mask covers.
bool QueueMatchesMask(const ThreadState& thread, DWORD wakeMask);

// input.cpp: host events to messages.
// Pumps the host once without blocking (main thread only; lock not held).
void PumpHostOnce();
host::EventSink& Sink();
// The character WM_CHAR carries for a key, given the shift key's state; 0 for none. Lock held.
WPARAM CharFor(int virtualKey);
// Posts WM_SYSCOMMAND / SC_CLOSE to the device's foreground window (or, with none, to the
// newest visible top-level window). Any thread.
void PostCloseToForeground();

// windows.cpp: windows and activation.
std::shared_ptr<WindowObject> WindowLocked(std::uintptr_t value);
// The window behind a handle; null, with ERROR_INVALID_WINDOW_HANDLE as the last error, when
// there is none.
std::shared_ptr<WindowObject> WindowOrErrorLocked(HWND hwnd);
// A top-level window of the program's own that is not being destroyed.
bool IsPublic(const WindowObject& window);
std::shared_ptr<WindowObject> AddWindowLocked(const std::shared_ptr<WindowClass>& windowClass,
                                              std::wstring title, DWORD owner);
// WM_ACTIVATE's wParam: the state in the low word, whether the window is minimised in the high.
WPARAM ActivationParameter(WORD state, bool minimised);
// The rectangle of a window at (left, top) of that size: a negative size counts as 0, and the
// right and bottom edges stop at the largest LONG.
RECT RectFromSize(LONG left, LONG top, int width, int height);
// Device state as it changes, sent to the host with the lock released.
using Reports = std::vector<host::DeviceEvent>;
void SendReports(const Reports& reports);
host::DeviceEvent Report(host::DeviceChange change, const WindowObject* window,
                         std::string text = {}, long a = 0, long b = 0, long c = 0, long d = 0);

// shell.cpp: the device's own windows (the taskbar) exist from the first window call on.
void EnsureDeviceLocked(std::unique_lock<std::mutex>& held);
void AddTaskbarsLocked(platform::testing::Taskbar taskbar, DWORD owner);

// Window class names compare without regard to case.
bool SameClassName(const std::wstring& a, const std::wstring& b);

// The single-instance service (instance.cpp). Lock not held by any of these.
// The program's start-up, before anything reads the store: this process holds the class from
// now to its end, or another copy's window was found (a second start), or the holder does not
// answer (said on stderr).
enum class ClaimResult { Holder, SecondStart, Refused };
ClaimResult ClaimInstance(const std::wstring& className, const std::wstring& title);
bool AnotherCopyClaimed();
// A close was asked for: look-ups from other processes find no window of ours from now on.
void NoteEnding();
// A top-level window of the class was created: the class is this process's from now on, unless
// another process holds it.
void PublishClass(const std::wstring& className);
// Another process's window matching class and title (title null: any).
bool FindRemoteWindow(const std::wstring* className, const std::wstring* title, int& pid,
                      std::uint64_t& handle);
bool RaiseRemoteWindow(int pid, std::uint64_t handle);
// Whether this process, with no window of its own, asked another's window to the front: the
// program's start-up tells a second start's user so.
enum class SecondStart { No, Raised, NotRaised };
SecondStart SecondStartOutcome();
void ResetInstanceNamespace();
std::string InstanceNamespace();
void JoinInstanceNamespace(const std::string& name);

// runtime_folder.cpp: the folder of the single-instance files, with a test device's own inside
// it (space not empty); "" when there is no private one (said once on stderr) or, without
// `make`, when it does not exist yet.
std::string RuntimeFolder(const std::string& space, bool make);
void RemoveEmptyRuntimeFolders(const std::string& space);

// kernel.cpp: the test seam that makes the next CreateThread fail with `error` (0: none).
void SetCreateThreadFailure(DWORD error);

// windows.cpp: what the single-instance service asks of this process, and the test seam.
std::uint64_t FindPublishedWindow(const std::wstring* className, const std::wstring* title);
bool QueueRaise(std::uint64_t handle);  // any thread: the owner raises and activates it
void ResetWindows(platform::testing::Taskbar taskbar);
DWORD FullScreenStateOf(HWND window);

}  // namespace platform::detail
