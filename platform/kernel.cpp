// Kernel objects: the handle table, events, threads, waits, last error, time.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <ctime>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/internal.h"
#include "platform/posix/deadline.h"
#include "platform/posix/never_destroyed.h"
#include "platform/posix/system_calls.h"
#include "platform/testing.h"

namespace platform::detail {

namespace {

constexpr std::uintptr_t kGenerationMask = 0x3FFF;

thread_local DWORD t_lastError = 0;
// The thread's last fruitless wait, apart from its record: the main thread's idle repeat reads
// neither that record nor the lock.
thread_local QuietWait t_quiet;

// The calling thread's record. Its destructor runs when the thread ends, so a thread that
// never came through CreateThread (the process's first thread, std::thread in tests) still
// leaves the table clean.
struct ThreadSlot {
    std::shared_ptr<ThreadState> state;
    ~ThreadSlot() {
        if (state)
            UnregisterThread();
    }
};
thread_local ThreadSlot t_slot;

void UnregisterLocked(State& s) {
    auto state = std::move(t_slot.state);
    if (!state)
        return;
    s.threads.erase(state->id);
}

std::shared_ptr<ThreadState> NewThreadState(State& s, DWORD id) {
    auto state = std::make_shared<ThreadState>();
    state->id = id;
    s.threads[id] = state;
    // The process's first thread is the device's main thread until a test says otherwise.
    if (s.mainThread == 0 && static_cast<pid_t>(syscall(SYS_gettid)) == getpid())
        s.mainThread = id;
    return state;
}

bool IsOnMainThreadLocked() {
    return t_slot.state && t_slot.state->id == S().mainThread;
}

}  // namespace

State& S() {
    static posix::NeverDestroyed<State> state;
    return *state;
}

std::uintptr_t HandleTable::Insert(std::shared_ptr<Object> object) {
    std::size_t index;
    if (!m_free.empty()) {
        index = m_free.front();
        m_free.pop_front();
    } else {
        index = m_slots.size();
        m_slots.emplace_back();
    }
    m_slots[index].object = std::move(object);
    return (static_cast<std::uintptr_t>(index) + 1) << 16 |
           (m_slots[index].generation & kGenerationMask) << 2;
}

Object* HandleTable::Lookup(std::uintptr_t value) const {
    if (value == 0 || (value & 3) != 0 || (value & 0xFFFF) >> 2 > kGenerationMask)
        return nullptr;
    const std::uintptr_t slot = value >> 16;
    if (slot == 0 || slot > m_slots.size())
        return nullptr;
    const Slot& s = m_slots[slot - 1];
    if (!s.object || (s.generation & kGenerationMask) != ((value >> 2) & kGenerationMask))
        return nullptr;
    return s.object.get();
}

std::shared_ptr<Object> HandleTable::Find(std::uintptr_t value) const {
    return Lookup(value) ? m_slots[(value >> 16) - 1].object : nullptr;
}

bool HandleTable::Remove(std::uintptr_t value) {
    if (!Find(value))
        return false;
    const std::size_t index = (value >> 16) - 1;
    m_slots[index].object.reset();
    m_slots[index].generation = (m_slots[index].generation + 1) & kGenerationMask;
    if (m_slots[index].generation == 0)
        m_slots[index].generation = 1;
    m_free.push_back(index);
    return true;
}

ThreadState& CurrentThread(std::unique_lock<std::mutex>& held) {
    (void)held;
    if (!t_slot.state) {
        State& s = S();
        t_slot.state = NewThreadState(s, s.nextThreadId++);
    }
    return *t_slot.state;
}

bool IsMainThreadLocked(const ThreadState& thread) {
    return thread.id == S().mainThread;
}

void RegisterThread(DWORD id) {
    std::lock_guard guard(S().lock);
    t_slot.state = NewThreadState(S(), id);
}

void UnregisterThread() {
    std::lock_guard guard(S().lock);
    UnregisterLocked(S());
}

bool NoteQueued(const ThreadState& target) {
    State& s = S();
    ++s.changes;
    s.changed.notify_all();
    return target.id == s.mainThread && s.mainWaiting && !IsOnMainThreadLocked();
}

void WakeHost() {
    host::WakeActiveHost();
}

bool NoteChanged() {
    State& s = S();
    ++s.changes;
    s.changed.notify_all();
    return s.mainWaiting && !IsOnMainThreadLocked();
}

namespace {

// Blocks the calling thread, lock held on entry and return, until ready() holds or the wait's
// time has passed. The clock is read only once ready() has said no, and not again once the
// time is known to be up. The main thread waits in the host and so pumps desktop events
// meanwhile.
template <class Ready>
bool WaitUntil(std::unique_lock<std::mutex>& held, DWORD milliseconds, Ready&& ready) {
    if (ready())
        return true;
    State& s = S();
    ThreadState& me = CurrentThread(held);
    auto now = posix::SteadyNow();
    const auto deadline = milliseconds == INFINITE ? posix::kNoDeadline
                                                   : now + std::chrono::milliseconds(milliseconds);
    bool pumped = false;
    for (;;) {
        const bool main = IsMainThreadLocked(me);
        if (now >= deadline) {
            // A zero wait on the main thread still looks at the desktop once.
            if (!main || pumped) {
                if (main)
                    s.hostLookedAt = now;
                return false;
            }
        }
        if (main) {
            constexpr std::chrono::milliseconds kLongest = std::chrono::hours(1);
            const auto slice = std::min(posix::MillisecondsUntil(deadline, now), kLongest);
            s.mainWaiting = true;
            held.unlock();
            host::ActiveHost().WaitAndDispatch(slice, Sink());
            held.lock();
            s.mainWaiting = false;
            pumped = true;
        } else if (deadline == posix::kNoDeadline) {
            s.changed.wait(held);
        } else {
            s.changed.wait_until(held, deadline);
        }
        if (ready())
            return true;
        if (now < deadline)
            now = posix::SteadyNow();
    }
}

bool TrySatisfy(Object& object) {
    if (object.kind == Kind::Thread)
        return static_cast<ThreadObject&>(object).ended;
    auto& event = static_cast<EventObject&>(object);
    if (!event.signalled)
        return false;
    if (!event.manualReset)
        event.signalled = false;
    return true;
}

// Nothing that could end the kept wait, or give the host work, was counted since it was kept.
bool NothingCountedSince(const QuietWait& quiet) {
    return S().changes.load() == quiet.changes && host::HostCalls() == quiet.hostCalls;
}

// The main thread's wait again, the same as when it last timed out in an idle host, with
// nothing counted since here (State::changes) or there (host::HostCalls): a poll of the host's
// idle descriptors is the whole wait, without the lock, the thread's record or the host. True
// when the poll ran to the time-out; else `milliseconds` becomes the time still to wait.
bool RepeatIdleWait(DWORD count, const HANDLE* handles, DWORD& milliseconds, DWORD wakeMask) {
    QuietWait& quiet = t_quiet;
    State& s = S();
    if (quiet.idle.count == 0 || milliseconds == 0 ||
        !quiet.SameWait(count, handles, true, wakeMask))
        return false;
    // NoteChanged and NoteQueued count a change before they look whether the main thread
    // waits; this says it waits before it looks at the count: one of the two sees the other.
    s.mainWaiting.store(true);
    bool timedOut = false;
    if (NothingCountedSince(quiet)) {
        // The kernel says how long is left, so an idle wake-up reads no clock.
        std::chrono::nanoseconds left = std::chrono::milliseconds(milliseconds);
        timedOut = !posix::PollReadable(quiet.idle.fds.data(), quiet.idle.count,
                                        milliseconds == INFINITE ? nullptr : &left);
        quiet.polled = timedOut;
        if (!timedOut && milliseconds != INFINITE)
            milliseconds =
                static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    s.mainWaiting.store(false);
    if (!timedOut)
        quiet.idle = {};  // the host takes it from here, and says again once it is idle
    return timedOut;
}

DWORD WaitCore(DWORD count, const HANDLE* handles, DWORD milliseconds, bool messages,
               DWORD wakeMask) {
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr) ||
        (!messages && count == 0)) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return WAIT_FAILED;
    }
    if (messages && RepeatIdleWait(count, handles, milliseconds, wakeMask))
        return WAIT_TIMEOUT;
    std::unique_lock held(S().lock);
    const HandleTable& table = S().handles;
    ThreadState& me = CurrentThread(held);
    // The handles are looked up again at every check, under the lock, so the wait holds no
    // reference and allocates nothing; a handle closed while this thread sleeps ends the wait
    // as a bad handle would have ended it at the start (the device leaves that case undefined).
    std::array<Object*, MAXIMUM_WAIT_OBJECTS> objects;
    DWORD result = WAIT_TIMEOUT;
    auto ready = [&] {
        if (t_quiet.Matches(S().changes, count, handles, messages, wakeMask))
            return false;
        // All are checked before any is taken, so a failed wait consumes no signal.
        for (DWORD i = 0; i < count; ++i) {
            objects[i] = table.Lookup(Value(handles[i]));
            if (!objects[i] ||
                (objects[i]->kind != Kind::Event && objects[i]->kind != Kind::Thread)) {
                t_lastError = ERROR_INVALID_HANDLE;
                result = WAIT_FAILED;
                return true;
            }
        }
        for (DWORD i = 0; i < count; ++i) {
            if (TrySatisfy(*objects[i])) {
                result = WAIT_OBJECT_0 + i;
                return true;
            }
        }
        if (messages && QueueMatchesMask(me, wakeMask)) {
            result = WAIT_OBJECT_0 + count;
            return true;
        }
        t_quiet.Keep(S().changes, count, handles, messages, wakeMask);
        return false;
    };
    // The main thread waited in the host until the time-out: the host's idle wait, for this
    // wait again.
    if (!WaitUntil(held, milliseconds, ready) && messages && milliseconds != 0 && t_quiet.kept &&
        IsMainThreadLocked(me)) {
        held.unlock();
        host::Host& host = host::ActiveHost();
        t_quiet.idle = host.IdleWait();
        t_quiet.hostCalls = host::HostCalls();
    }
    return result;
}

}  // namespace

bool NothingSinceIdleWait() {
    QuietWait& quiet = t_quiet;
    return std::exchange(quiet.polled, false) && NothingCountedSince(quiet);
}

namespace {

struct ThreadStart {
    std::shared_ptr<ThreadObject> object;
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
};

void ThreadMain(ThreadStart start) {
    RegisterThread(start.object->id);
    {
        std::unique_lock held(S().lock);
        S().changed.wait(held, [&] { return start.object->suspendCount == 0; });
    }
    start.start(start.parameter);
    HostWake wake;
    std::lock_guard guard(S().lock);
    UnregisterLocked(S());
    start.object->ended = true;
    wake.Note(NoteChanged());
}

}  // namespace

}  // namespace platform::detail

using namespace platform::detail;

DWORD GetLastError() {
    return t_lastError;
}
void SetLastError(DWORD error) {
    t_lastError = error;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    // Named events would be shared between processes on the device; nothing here needs them.
    if (name != nullptr) {
        t_lastError = ERROR_NOT_SUPPORTED;
        return nullptr;
    }
    std::lock_guard guard(S().lock);
    t_lastError = ERROR_SUCCESS;
    return ToHandle<HANDLE>(S().handles.Insert(
        std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE)));
}

BOOL EventModify(HANDLE event, DWORD function) {
    HostWake wake;
    std::lock_guard guard(S().lock);
    auto object = FindAs<EventObject>(Value(event), Kind::Event);
    if (!object) {
        t_lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    switch (function) {
        case EVENT_SET:
            object->signalled = true;
            wake.Note(NoteChanged());
            return TRUE;
        case EVENT_RESET:
            object->signalled = false;
            return TRUE;
        default:
            t_lastError = ERROR_INVALID_PARAMETER;
            return FALSE;
    }
}

namespace {
// A test's request that the next CreateThread fail (0: none).
std::atomic<DWORD> g_createThreadFailure{0};
}  // namespace

namespace platform::detail {
void SetCreateThreadFailure(DWORD error) {
    g_createThreadFailure = error;
}
}  // namespace platform::detail

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, std::size_t, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId) {
    if (start == nullptr) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    if (const DWORD forced = g_createThreadFailure.exchange(0); forced != 0) {
        t_lastError = forced;
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    std::uintptr_t handle;
    {
        std::lock_guard guard(S().lock);
        object->id = S().nextThreadId++;
        object->suspendCount = (creationFlags & CREATE_SUSPENDED) != 0 ? 1 : 0;
        handle = S().handles.Insert(object);
    }
    try {
        std::thread(ThreadMain, ThreadStart{object, start, parameter}).detach();
    } catch (const std::system_error&) {
        std::lock_guard guard(S().lock);
        S().handles.Remove(handle);
        t_lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    if (threadId != nullptr)
        *threadId = object->id;
    t_lastError = ERROR_SUCCESS;
    return ToHandle<HANDLE>(handle);
}

DWORD ResumeThread(HANDLE thread) {
    std::lock_guard guard(S().lock);
    auto object = FindAs<ThreadObject>(Value(thread), Kind::Thread);
    if (!object) {
        t_lastError = ERROR_INVALID_HANDLE;
        return 0xFFFFFFFFu;
    }
    const DWORD previous = object->suspendCount;
    if (previous > 0 && --object->suspendCount == 0)
        S().changed.notify_all();
    return previous;
}

DWORD GetCurrentThreadId() {
    std::unique_lock held(S().lock);
    return CurrentThread(held).id;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    return WaitCore(1, &object, milliseconds, false, 0);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds,
                                  DWORD wakeMask, DWORD flags) {
    (void)flags;  // messages already in the queue always count, as with MWMO_INPUTAVAILABLE
    if (count >= MAXIMUM_WAIT_OBJECTS) {
        t_lastError = ERROR_INVALID_PARAMETER;
        return WAIT_FAILED;
    }
    return WaitCore(count, handles, milliseconds, true, wakeMask);
}

BOOL CloseHandle(HANDLE object) {
    std::lock_guard guard(S().lock);
    auto found = S().handles.Find(Value(object));
    // Windows, icons and instances are not kernel objects; CloseHandle refuses them.
    if (!found || (found->kind != Kind::Event && found->kind != Kind::Thread)) {
        t_lastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    S().handles.Remove(Value(object));
    ++S().changes;  // a wait on it now fails
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace platform::detail {

DWORD TickCount() {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count();
    return static_cast<DWORD>(static_cast<std::uint64_t>(ms) & 0xFFFFFFFFu);
}

}  // namespace platform::detail

namespace {

// A local time fixed by a test; empty: the real clock. The flag spares the program, which fixes
// no time, the lock on every call.
std::mutex g_fixedTimeMutex;
std::optional<SYSTEMTIME> g_fixedTime;
std::atomic<bool> g_timeFixed{false};

}  // namespace

namespace platform::testing {

void FixLocalTime(const SYSTEMTIME* time) {
    std::lock_guard<std::mutex> lock(g_fixedTimeMutex);
    g_fixedTime.reset();
    if (time != nullptr)
        g_fixedTime = *time;
    g_timeFixed.store(time != nullptr);
}

}  // namespace platform::testing

void GetLocalTime(SYSTEMTIME* time) {
    if (time == nullptr)
        return;
    if (g_timeFixed.load()) {
        std::lock_guard<std::mutex> lock(g_fixedTimeMutex);
        if (g_fixedTime) {
            *time = *g_fixedTime;
            return;
        }
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);  // reentrant: safe from any thread
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(std::min(local.tm_sec, 59));
    time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}
