// Per-thread message queues: posting, peeking and getting, sending across threads (the target
// thread runs the procedure inside its own message calls), translating keys to characters, and
// dispatching to window procedures.
#include <algorithm>

#include "platform/internal.h"

namespace platform::detail {

namespace {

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
            if ((removeFlags & PM_REMOVE) != 0) {
                TakeKeyLocked(me, *out);
                me.posted.erase(found);
            }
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
        // The wait that just timed out looked at the host a moment ago: no second look.
        constexpr auto kFresh = std::chrono::milliseconds(1);
        if (Clock::now() - S().hostLookedAt < kFresh) {
            S().hostLookedAt = {};
            return PeekResult::Empty;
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
        MSG{ToHandle<HWND>(window), message, wParam, lParam, GetTickCount(), S().cursor});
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
    return std::any_of(thread.posted.begin(), thread.posted.end(),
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
        HostWake wake;
        std::lock_guard guard(S().lock);
        reply->done = true;
        reply->result = result;
        wake.Note(NoteChanged());
    });
    HostWake wake;
    wake.Note(NoteQueued(*target));
    wake.Now(held);
    WaitUntil(held, Clock::time_point::max(), [&] {
        RunSentLocked(held, me);
        return reply->done || target->dead;
    });
    return reply->result;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    HostWake wake;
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
