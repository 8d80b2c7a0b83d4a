// Per-thread message queues: posting and peeking, sending to a window of the calling thread,
// translating keys to characters, and dispatching to window procedures.
#include <algorithm>

#include "platform/internal.h"
#include "platform/posix/deadline.h"

namespace platform::detail {

namespace {

DWORD QueueBits(UINT message) {
    if (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR)
        return QS_KEY;
    if (message == WM_MOUSEMOVE)
        return QS_MOUSEMOVE;
    if (message >= WM_LBUTTONDOWN && message <= 0x020D)
        return QS_MOUSEBUTTON;
    return QS_POSTMESSAGE;
}

// A key message leaves the queue: the thread's key state follows it.
void TakeKeyLocked(ThreadState& thread, const MSG& message) {
    if ((message.message != WM_KEYDOWN && message.message != WM_KEYUP) ||
        message.wParam >= thread.keyState.size())
        return;
    auto& key = thread.keyState[message.wParam];
    if (message.message == WM_KEYUP) {
        key &= static_cast<std::uint8_t>(~0x80u);
    } else if ((key & 0x80) == 0) {
        key = static_cast<std::uint8_t>((key ^ 1u) | 0x80u);
    }
}

bool PeekCore(MSG* out, UINT removeFlags) {
    if (NothingSinceIdleWait())
        return false;
    bool pumped = false;
    for (;;) {
        std::unique_lock held(S().lock);
        State& s = S();
        ThreadState& me = CurrentThread(held);
        RunSentLocked(held, me);
        if (!me.posted.empty()) {
            *out = me.posted.front();
            if ((removeFlags & PM_REMOVE) != 0) {
                TakeKeyLocked(me, *out);
                me.posted.pop_front();
            }
            return true;
        }
        // WM_QUIT is a flag, not a queued message: it comes once the queue has nothing else.
        if (me.quitPending) {
            *out =
                MSG{nullptr, WM_QUIT,     static_cast<WPARAM>(static_cast<unsigned>(me.quitCode)),
                    0,       TickCount(), s.cursor};
            if ((removeFlags & PM_REMOVE) != 0)
                me.quitPending = false;
            return true;
        }
        if (!IsMainThreadLocked(me) || pumped)
            return false;
        // The wait that just timed out looked at the host a moment ago: no second look.
        constexpr auto kFresh = std::chrono::milliseconds(1);
        if (posix::SteadyNow() - s.hostLookedAt < kFresh) {
            s.hostLookedAt = {};
            return false;
        }
        held.unlock();
        PumpHostOnce();
        pumped = true;
    }
}

}  // namespace

bool PostLocked(std::uintptr_t window, UINT message, WPARAM wParam, LPARAM lParam, HostWake& wake) {
    auto target = WindowLocked(window);
    if (!target)
        return false;
    auto thread = S().threads.find(target->owner);
    if (thread == S().threads.end())
        return false;
    thread->second->posted.push_back(
        MSG{ToHandle<HWND>(window), message, wParam, lParam, TickCount(), S().cursor});
    wake.Note(NoteQueued(*thread->second));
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
    return !thread.posted.empty() &&
           std::any_of(thread.posted.begin(), thread.posted.end(),
                       [&](const MSG& m) { return (QueueBits(m.message) & wakeMask) != 0; });
}

}  // namespace platform::detail

using namespace platform::detail;

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    std::unique_lock held(S().lock);
    auto window = WindowOrErrorLocked(hwnd);
    if (!window) {
        return 0;
    }
    // Every window here belongs to the thread that sends to it; another thread posts.
    if (window->owner != CurrentThread(held).id) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    const WNDPROC procedure = window->windowClass->wc.lpfnWndProc;
    held.unlock();
    return procedure(hwnd, message, wParam, lParam);
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    HostWake wake;
    std::lock_guard guard(S().lock);
    // A window of this process: another process's is only ever raised.
    if (!PostLocked(Value(hwnd), message, wParam, lParam, wake)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The whole queue, in order: no window or message-range filter.
    if (window != nullptr || filterMin != 0 || filterMax != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return PeekCore(message, removeFlags) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) {
    std::unique_lock held(S().lock);
    ThreadState& me = CurrentThread(held);
    me.quitPending = true;
    me.quitCode = exitCode;
    NoteQueued(me);  // the thread's own queue: no host to wake, but a wait to count it
}

BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr || (message->message != WM_KEYDOWN && message->message != WM_KEYUP))
        return FALSE;
    if (message->message == WM_KEYDOWN) {
        std::unique_lock held(S().lock);
        const WPARAM character =
            message->wParam < 256 ? CharFor(static_cast<int>(message->wParam)) : 0;
        if (character != 0) {
            ThreadState& me = CurrentThread(held);
            me.posted.push_back(
                MSG{message->hwnd, WM_CHAR, character, message->lParam, TickCount(), S().cursor});
            NoteQueued(me);  // as for a quit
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
