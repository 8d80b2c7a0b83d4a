// Events, threads, waits and handles.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>

#include "device_fixture.h"
#include "platform/posix/system_calls.h"

namespace platform_test {
namespace {

using namespace std::chrono_literals;
using KernelTest = DeviceTest;

// Pins down what the kernel-style calls return: which code ends a wait, what a wait consumes, and
// how stale or foreign handles fail. In the thread tests a Flag shared with SetFlagAndReturn7
// tells that the body ran, while the thread's handle tells that it ended. Waits are tried both on
// the main thread, where they also pump the host, and on workers. PipeHost replaces the scripted
// host in one test and counts the waits that reach it, which shows when a repeated wait was
// settled by a poll alone.
struct Flag {
    std::atomic<bool> ran{false};
};

// The parameter must be a Flag that outlives the thread. The tests keep it on their own stack, so
// they have to see the thread finish before they return.
DWORD SetFlagAndReturn7(LPVOID parameter) {
    static_cast<Flag*>(parameter)->ran = true;
    return 7;
}

TEST_F(KernelTest, EventResetModesAndInitialState) {
    struct Case {
        BOOL manual;
        BOOL initial;
        // Results of two waits in a row with no time allowed; the second shows whether the first
        // consumed the signal.
        DWORD first;
        DWORD second;
    } cases[] = {
        {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},  // auto-reset: one wait consumes it
        {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},  // manual: stays set
        {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
        {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
    };
    for (const auto& c : cases) {
        HANDLE event = CreateEventW(nullptr, c.manual, c.initial, nullptr);
        ASSERT_NE(event, nullptr);
        // The two low bits of a handle are clear; BadHandlesFailWithoutHarm sets one of them to
        // get a value that must be refused.
        EXPECT_EQ(V(event) & 3, 0u);
        EXPECT_EQ(WaitForSingleObject(event, 0), c.first) << c.manual << c.initial;
        EXPECT_EQ(WaitForSingleObject(event, 0), c.second) << c.manual << c.initial;
        // Set and then reset with no wait between leaves both kinds unsignalled. For the manual
        // event that started set, this is the one step that clears it.
        EXPECT_TRUE(SetEvent(event));
        EXPECT_TRUE(ResetEvent(event));
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
        EXPECT_TRUE(CloseHandle(event));
    }
}

TEST_F(KernelTest, NamedEventIsRefused) {
    // Cleared first, so that a nonzero error afterwards must come from the refused call.
    SetLastError(0);
    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, L"shared"), nullptr);
    EXPECT_NE(GetLastError(), 0u);
}

TEST_F(KernelTest, AutoResetEventReleasesOneOfTwoWaiters) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> woken{0};
    auto waiter = [&] {
        // The limit lets the waiter that gets nothing time out, so that both joins return.
        if (WaitForSingleObject(event, 300) == WAIT_OBJECT_0)
            ++woken;
    };
    std::thread a(waiter), b(waiter);
    // This may run before either thread waits. The event then holds the signal until one of them
    // takes it, so the count is 1 in either order.
    SetEvent(event);
    a.join();
    b.join();
    EXPECT_EQ(woken.load(), 1);
    CloseHandle(event);
}

TEST_F(KernelTest, ThreadHandleIsSignalledWhenTheThreadEnds) {
    Flag flag;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, SetFlagAndReturn7, &flag, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(flag.ran);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays signalled
    EXPECT_TRUE(CloseHandle(thread));
}

TEST_F(KernelTest, SuspendedThreadRunsOnlyAfterResume) {
    Flag flag;
    HANDLE thread = CreateThread(nullptr, 0, SetFlagAndReturn7, &flag, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    // Gives a thread that wrongly started at once 50 ms to end and be noticed.
    EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
    EXPECT_FALSE(flag.ran);
    // ResumeThread returns the suspend count from before the call: 1 for a thread created
    // suspended, and 0 below, once it has run and ended.
    EXPECT_EQ(ResumeThread(thread), 1u);
    ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(flag.ran);
    EXPECT_EQ(ResumeThread(thread), 0u);
    CloseHandle(thread);
}

TEST_F(KernelTest, WaitsAreWokenBySetEventFromAnotherThread) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // A worker waiting without limit.
    std::atomic<DWORD> workerResult{WAIT_FAILED};
    std::thread worker([&] { workerResult = WaitForSingleObject(event, INFINITE); });
    std::this_thread::sleep_for(10ms);  // most likely blocked by now; correct either way
    SetEvent(event);
    worker.join();
    EXPECT_EQ(workerResult.load(), WAIT_OBJECT_0);

    // The main thread, waiting inside the host.
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        SetEvent(event);
    });
    const auto start = std::chrono::steady_clock::now();
    // The worker's wait used up the first signal of this auto-reset event, so the setter's call is
    // what ends this one.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 10000, QS_ALLINPUT, 0), WAIT_OBJECT_0);
    // Far below the 10 s limit, so a wake that was missed and noticed only when the time ran out
    // would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    setter.join();
    CloseHandle(event);
}

TEST_F(KernelTest, TimeoutsElapse) {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The main thread and a worker are both measured, since the main thread's wait goes through
    // the host.
    for (bool onMain : {true, false}) {
        auto measure = [&] {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(WaitForSingleObject(event, 40), WAIT_TIMEOUT);
            // One millisecond short of the 40 asked for, to allow for rounding between clocks.
            EXPECT_GE(std::chrono::steady_clock::now() - start, 39ms);
        };
        if (onMain) {
            measure();
        } else {
            std::thread(measure).join();
        }
    }
    CloseHandle(event);
}

TEST_F(KernelTest, FirstSignalledHandleWins) {
    HANDLE a = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE b = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    HANDLE both[] = {a, b};
    // The result is the index of the lowest signalled handle. With a clear and b set it is 1; once
    // a is set it is 0, and that wait resets a; then b, being manual-reset, gives 1 again.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(2, both, 0, QS_ALLINPUT, 0), WAIT_OBJECT_0 + 1);
    SetEvent(a);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(2, both, 0, QS_ALLINPUT, 0), WAIT_OBJECT_0);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(2, both, 0, QS_ALLINPUT, 0),
              WAIT_OBJECT_0 + 1);  // a consumed
    CloseHandle(a);
    CloseHandle(b);
}

TEST_F(KernelTest, MessageWaitIsWokenByPostFromAnotherThread) {
    HWND window = MakeWindow(L"main");
    ASSERT_NE(window, nullptr);
    // Takes out whatever making the window queued, which could otherwise end the wait before the
    // post.
    Pump();
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::thread poster([&] {
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(PostMessageW(window, WM_USER + 3, 11, 22));
    });
    const auto start = std::chrono::steady_clock::now();
    // A message is reported as the index just past the handles, so with one handle it is
    // WAIT_OBJECT_0 + 1.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &never, 10000, QS_ALLINPUT, 0), WAIT_OBJECT_0 + 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    poster.join();
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, window);
    EXPECT_EQ(msg.message, WM_USER + 3);
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_EQ(msg.lParam, 22);

    // A worker thread's queue, woken by the main thread's post.
    std::atomic<HWND> workerWindow{nullptr};
    std::atomic<DWORD> workerResult{WAIT_FAILED};
    std::atomic<UINT> workerMessage{0};
    std::thread worker([&] {
        // The window is made on the worker because a posted message goes to the queue of the
        // thread that owns the window.
        workerWindow = MakeWindow(L"worker", 0);
        workerResult = MsgWaitForMultipleObjectsEx(1, &never, 10000, QS_POSTMESSAGE, 0);
        MSG m{};
        if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
            workerMessage = m.message;
        // A window has to be destroyed by the thread that created it.
        DestroyWindow(workerWindow);
    });
    // The post needs a handle, so it waits until the worker has stored one. Should the post come
    // before the worker's wait, the message stays queued and ends that wait at once.
    ASSERT_TRUE(Eventually([&] { return workerWindow.load() != nullptr; }));
    EXPECT_TRUE(PostMessageW(workerWindow, WM_USER + 4, 0, 0));
    worker.join();
    EXPECT_EQ(workerResult.load(), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(workerMessage.load(), WM_USER + 4);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // nothing came here
    CloseHandle(never);
}

TEST_F(KernelTest, WakeMaskSelectsWhichMessagesCount) {
    HWND window = MakeWindow(L"main");
    Pump();
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    PostMessageW(window, WM_USER, 0, 0);
    // The queued message is a posted one, which this mask leaves out. The wait does not remove it,
    // so the next line finds it under another mask.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &never, 0, QS_KEY | QS_MOUSE, 0), WAIT_TIMEOUT);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &never, 0, QS_POSTMESSAGE, 0), WAIT_OBJECT_0 + 1);
    Pump();
    PostMessageW(window, WM_KEYDOWN, VK_LEFT, 1);
    // A key message counts as key input here even though it was posted.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &never, 0, QS_KEY, 0), WAIT_OBJECT_0 + 1);
    Pump();
    PostQuitMessage(0);
    // A quit request belongs to no window, yet it ends a message wait as well.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &never, 0, 0x7F, 0), WAIT_OBJECT_0 + 1);
    CloseHandle(never);
}

// A wait that found nothing is asked again, unchanged, after each kind of change that can end
// it: each is seen at once, not only at a later look.
TEST_F(KernelTest, TheSameWaitAgainSeesWhateverChangedSince) {
    HWND window = MakeWindow(L"main");
    Pump();
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    Flag flag;
    // Suspended, so that the thread cannot end before its own row in the table resumes it.
    HANDLE thread = CreateThread(nullptr, 0, SetFlagAndReturn7, &flag, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    // The event comes first, so rows with a count of 1 leave the thread out and the last row
    // includes it at index 1.
    HANDLE pair[] = {event, thread};
    // Never queued itself: TranslateMessage reads it and queues the character, which is what the
    // wait must notice.
    const MSG keyDown{window, WM_KEYDOWN, 'A', 1, 0, {}};
    struct Change {
        const char* name;
        std::function<void()> make;
        DWORD count;  // of `pair`
        // The thread row uses 0, so no message can end its wait and WAIT_OBJECT_0 + 1 can only
        // mean the second handle.
        DWORD mask;
        DWORD expected;
    };
    const Change changes[] = {
        {"an event set", [&] { SetEvent(event); }, 1, QS_ALLINPUT, WAIT_OBJECT_0},
        {"a message posted", [&] { PostMessageW(window, WM_USER, 0, 0); }, 1, QS_ALLINPUT,
         WAIT_OBJECT_0 + 1},
        {"a quit asked for", [] { PostQuitMessage(3); }, 1, QS_POSTMESSAGE, WAIT_OBJECT_0 + 1},
        {"a character made from a key", [&] { TranslateMessage(&keyDown); }, 1, QS_KEY,
         WAIT_OBJECT_0 + 1},
        {"a thread ended",
         [&] {
             ResumeThread(thread);
             // The flag is set while the thread is still running, a little before its handle is
             // signalled. The check after the change therefore retries.
             ASSERT_TRUE(Eventually([&] { return flag.ran.load(); }));
         },
         2, 0, WAIT_OBJECT_0 + 1},
    };
    for (const Change& c : changes) {
        // This first wait has to come up empty, so that any remembered answer is one the change
        // must overturn.
        ASSERT_EQ(MsgWaitForMultipleObjectsEx(c.count, pair, 0, c.mask, 0), WAIT_TIMEOUT) << c.name;
        c.make();
        EXPECT_TRUE(Eventually([&] {
            return MsgWaitForMultipleObjectsEx(c.count, pair, 0, c.mask, 0) == c.expected;
        })) << c.name;
        // Removes the message, character or quit of this row, so that the next row starts with
        // nothing waiting. The event needs no such step, as the wait that saw it reset it.
        Pump();
    }
    HANDLE closing = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(closing, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(CloseHandle(closing));
    // The same handle was waited on just before, so a remembered timeout would show up here in
    // place of the failure.
    EXPECT_EQ(WaitForSingleObject(closing, 0), WAIT_FAILED) << "a handle closed";
    CloseHandle(thread);
    CloseHandle(event);
}

// The idle wait's poll says how long it did not sleep, so that a wait it ends early goes on for
// only what is left.
TEST(PollTest, ItGivesTheTimeNotSlept) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const posix::UniqueFd readEnd(ends[0]);
    const posix::UniqueFd writeEnd(ends[1]);
    const int fd = readEnd.Get();
    std::chrono::nanoseconds left = 20ms;
    EXPECT_FALSE(posix::PollReadable(&fd, 1, &left));
    // Nothing was written, so the whole 20 ms were slept and none are left.
    EXPECT_EQ(left, 0ns);

    // This byte is never read, so the pipe stays readable for both polls that follow.
    ASSERT_EQ(write(writeEnd.Get(), "x", 1), 1);
    left = 10s;
    EXPECT_TRUE(posix::PollReadable(&fd, 1, &left));
    // The poll returns at once, so nearly all of the 10 s must be handed back; the upper bound
    // catches time being added.
    EXPECT_GT(left, 9s);
    EXPECT_LE(left, 10s);
    EXPECT_TRUE(posix::PollReadable(&fd, 1, nullptr));
}

// The scripted host with a pipe that a wake writes to, which it gives as its idle wait.
class PipeHost : public host::ScriptedHost {
  public:
    // Both ends are non-blocking: the draining loop must stop at an empty pipe, and a wake must
    // not hang on a full one.
    PipeHost() {
        int ends[2];
        if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
            m_read = posix::UniqueFd(ends[0]);
            m_write = posix::UniqueFd(ends[1]);
        }
    }
    int Waits() const { return m_waits.load(); }

    void WaitAndDispatch(std::chrono::milliseconds timeout, host::EventSink& sink) override {
        ++m_waits;
        char bytes[64];
        // Drained before the base class dispatches. A wake that arrives during the dispatch then
        // leaves its byte behind and ends the next poll; draining afterwards could swallow it.
        while (read(m_read.Get(), bytes, sizeof bytes) > 0) {
        }
        ScriptedHost::WaitAndDispatch(timeout, sink);
    }
    void Wake() override {
        // The base class is woken first, so its state is already set when the byte makes the pipe
        // readable. A failed write on a full pipe loses nothing, since the pipe is readable
        // anyway.
        ScriptedHost::Wake();
        const char byte = 1;
        (void)!write(m_write.Get(), &byte, 1);
    }
    // One descriptor is in use, as the count says; -1 fills the other place.
    host::IdleDescriptors IdleWait() override { return {{m_read.Get(), -1}, 1}; }

  private:
    posix::UniqueFd m_read;
    posix::UniqueFd m_write;
    std::atomic<int> m_waits{0};
};

// The main thread's wait, repeated on a host that said it is idle, is only a poll of the host's
// descriptor; a change made meanwhile on another thread, or in the host, still ends it at once.
TEST_F(KernelTest, AWaitRepeatedOnAnIdleHostPollsItAndStillSeesEveryChange) {
    auto owned = std::make_unique<PipeHost>();
    // Taken before the move, since InstallHost takes over ownership. The window is made afterwards
    // so that it belongs to this host.
    PipeHost& idleHost = *owned;
    host::InstallHost(std::move(owned));
    HWND window = MakeWindow(L"main");
    Pump();
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const auto wait = [&](DWORD milliseconds) {
        return MsgWaitForMultipleObjectsEx(1, &event, milliseconds, QS_ALLINPUT, 0);
    };
    ASSERT_EQ(wait(20), WAIT_TIMEOUT);
    // The first wait has gone to the host and found it idle, so the count from here on must stand
    // still.
    const int inHost = idleHost.Waits();
    MSG message;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(wait(20), WAIT_TIMEOUT);
        // Looking for messages between the waits, as a message loop does, must not send the next
        // wait back to the host.
        EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    }
    EXPECT_EQ(idleHost.Waits(), inHost) << "the repeats went to the host";

    struct Change {
        const char* name;
        std::function<void()> make;
        DWORD expected;
    };
    const Change changes[] = {
        {"an event set", [&] { SetEvent(event); }, WAIT_OBJECT_0},
        {"a message posted", [&] { PostMessageW(window, WM_USER, 0, 0); }, WAIT_OBJECT_0 + 1},
        {"a tap in the host",
         [&] {
             idleHost.InjectTap(10, 10);
             // The poll watches nothing but the pipe, so it is this call's byte that tells it
             // about the tap.
             idleHost.Wake();
         },
         WAIT_OBJECT_0 + 1},
    };
    for (const Change& c : changes) {
        // Two empty waits, because the row before used the host: the first lets it report idle
        // again, the second is already a repeat. The long wait below then starts as a poll.
        ASSERT_EQ(wait(20), WAIT_TIMEOUT) << c.name;
        ASSERT_EQ(wait(20), WAIT_TIMEOUT) << c.name;
        std::thread other([&] {
            std::this_thread::sleep_for(50ms);  // into the poll, most likely
            c.make();
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(wait(10000), c.expected) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << c.name;
        other.join();
        Pump();
    }

    ASSERT_EQ(wait(20), WAIT_TIMEOUT);
    ASSERT_EQ(wait(20), WAIT_TIMEOUT);
    const int beforeCall = idleHost.Waits();
    // Any call to the host may change what it has to report, so the next wait must ask it again
    // and not rely on the earlier idle answer.
    host::ActiveHost().Raise();
    EXPECT_EQ(wait(20), WAIT_TIMEOUT);
    EXPECT_GT(idleHost.Waits(), beforeCall) << "a call to the host between two waits";
    CloseHandle(event);
}

TEST_F(KernelTest, BadHandlesFailWithoutHarm) {
    // Closed before the next event is made, so that the live one may take over its slot while the
    // old value must still be refused.
    HANDLE closed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(closed));
    HANDLE live = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    // A valid handle of another kind, which the kernel calls must also turn down.
    HWND window = MakeWindow(L"not a kernel object", 0);
    const HANDLE bad[] = {
        nullptr,
        closed,
        reinterpret_cast<HANDLE>(V(live) | 1),  // low bits set
        reinterpret_cast<HANDLE>(std::uintptr_t{0x7FFF0000}),
        reinterpret_cast<HANDLE>(~std::uintptr_t{3}),
        reinterpret_cast<HANDLE>(window),
    };
    for (HANDLE handle : bad) {
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED) << handle;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        // The live event is set and comes first, yet one bad handle must fail the whole wait,
        // without returning index 0 and without resetting the live event.
        HANDLE pair[] = {live, handle};
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(2, pair, 0, QS_ALLINPUT, 0), WAIT_FAILED);
        EXPECT_FALSE(SetEvent(handle));
        EXPECT_FALSE(CloseHandle(handle));
        EXPECT_EQ(ResumeThread(handle), 0xFFFFFFFFu);
    }
    EXPECT_EQ(WaitForSingleObject(live, 0), WAIT_OBJECT_0);  // the failed waits consumed nothing
    // The message queue takes one of the 64 places, so a message wait accepts at most 63 handles
    // and this one is too many.
    std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS, live);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(MAXIMUM_WAIT_OBJECTS, tooMany.data(), 0, QS_ALLINPUT, 0),
              WAIT_FAILED);
    CloseHandle(live);
}

TEST_F(KernelTest, ClosedHandleStaysInvalidWhenItsSlotIsReused) {
    HANDLE first = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(first));
    std::vector<HANDLE> later;
    // Enough new events to make reuse of the freed slot likely. They are created set, so if the
    // old handle reached one of them the wait below would succeed.
    for (int i = 0; i < 64; ++i)
        later.push_back(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    for (HANDLE h : later)
        EXPECT_NE(h, first);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_FAILED);
    for (HANDLE h : later)
        CloseHandle(h);
}

TEST_F(KernelTest, LastErrorIsPerThread) {
    SetLastError(42);
    std::atomic<DWORD> seen{0};
    // A new thread starts at 0 and does not inherit 42, and its own 7 must not reach this thread.
    // Joining at once makes both checks run after it has finished.
    std::thread([&] {
        seen = GetLastError();
        SetLastError(7);
    }).join();
    EXPECT_EQ(seen.load(), 0u);
    EXPECT_EQ(GetLastError(), 42u);
}

TEST_F(KernelTest, MainThreadWaitsPumpTheHost) {
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The move stays in the host until something pumps it. The wait that times out is the one call
    // here that can bring it to the cursor position.
    m_host->InjectPen(host::PenAction::Move, 10, 20);
    EXPECT_EQ(WaitForSingleObject(never, 20), WAIT_TIMEOUT);
    POINT p{};
    ASSERT_TRUE(GetCursorPos(&p));
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
    CloseHandle(never);
}

TEST_F(KernelTest, LocalTimeMatchesTheClockOnEveryThread) {
    auto check = [] {
        SYSTEMTIME st{};
        const std::time_t before = std::time(nullptr);
        GetLocalTime(&st);
        // localtime_r fills the caller's own struct; localtime would share one buffer among the
        // threads running this at the same time.
        std::tm local{};
        localtime_r(&before, &local);
        // tm_year counts from 1900 and tm_mon from 0, while SYSTEMTIME holds the full year and
        // months from 1.
        EXPECT_EQ(st.wYear, local.tm_year + 1900);
        EXPECT_EQ(st.wMonth, local.tm_mon + 1);
        EXPECT_EQ(st.wDay, local.tm_mday);  // (a run across midnight would fail once)
        EXPECT_EQ(st.wDayOfWeek, local.tm_wday);
        EXPECT_LT(st.wMilliseconds, 1000);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back(check);
    check();
    for (auto& t : threads)
        t.join();
}

}  // namespace
}  // namespace platform_test
