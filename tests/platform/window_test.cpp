// Window classes, windows, queues, activation, the taskbar and the desktop's events.
#include <atomic>
#include <climits>
#include <tuple>

#include "device_fixture.h"
#include "platform/aygshell.h"

namespace platform_test {
namespace {

using namespace std::chrono_literals;
using WindowTest = DeviceTest;

// The class that MakeWindow uses is already registered when the body starts, so "testwindow"
// collides with "TestWindow". The other refusals are an empty name, a null procedure and a null
// structure.
TEST_F(WindowTest, RegisterClassRefusesEmptyAndRepeatedNames) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = L"";
    EXPECT_EQ(RegisterClassW(&wc), 0);
    wc.lpszClassName = L"testwindow";  // names compare without regard to case
    EXPECT_EQ(RegisterClassW(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    wc.lpszClassName = L"Another";
    wc.lpfnWndProc = nullptr;
    EXPECT_EQ(RegisterClassW(&wc), 0);
    // The same name was refused one call earlier for its null procedure. That it registers now
    // shows that a failed call leaves no entry behind.
    wc.lpfnWndProc = RecordingProc;
    EXPECT_NE(RegisterClassW(&wc), 0);
    EXPECT_EQ(RegisterClassW(nullptr), 0);
}

TEST_F(WindowTest, CreateSendsWmCreateWithTheCallersParameter) {
    int parameter = 0;
    // The hook copies the structure out, because the pointer in lParam must not be read after
    // MakeWindow returns. The optional also tells "never called" from "called with zeros".
    std::optional<CREATESTRUCTW> seen;  // the structure lives only during the call
    TheRecorder().hook = [&](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_CREATE)
            seen = *reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // An empty optional leaves the answer alone, so this hook only observes; the next test
        // returns a value instead to replace the answer.
        return std::nullopt;
    };
    HWND window = MakeWindow(L"Created", WS_VISIBLE, &parameter);
    ASSERT_NE(window, nullptr);
    // The two low bits of a handle are clear, which lets a caller set the low bit and still mean
    // the same window, as ForegroundChangeSendsActivateToBothSides does.
    EXPECT_EQ(V(window) & 3, 0u);
    auto log = TheRecorder().Of(WM_CREATE);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(TheRecorder().log.front().message,
              static_cast<UINT>(WM_CREATE));  // the first message
    EXPECT_EQ(log[0].window, window);
    ASSERT_TRUE(seen.has_value());
    // The address itself is compared: the caller's pointer must arrive unchanged, not a copy of
    // what it points to.
    EXPECT_EQ(seen->lpCreateParams, &parameter);
    EXPECT_EQ(seen->style, static_cast<LONG>(WS_VISIBLE));
    EXPECT_EQ(
        CreateWindowExW(0, L"NoSuchClass", L"x", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
        nullptr);
}

// Answering -1 to WM_CREATE vetoes the creation. The caller gets null, yet the window existed long
// enough for its procedure to see both WM_CREATE and WM_DESTROY.
TEST_F(WindowTest, CreateFailsWhenTheProcedureAnswersMinusOne) {
    TheRecorder().hook = [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (message == WM_CREATE)
            return -1;
        return std::nullopt;
    };
    EXPECT_EQ(MakeWindow(L"Refused"), nullptr);
    auto created = TheRecorder().Of(WM_CREATE);
    ASSERT_EQ(created.size(), 1u);
    // MakeWindow returned null, so the recorded WM_CREATE is the one source of the handle that
    // must now be dead.
    EXPECT_FALSE(IsWindow(created[0].window));
    // WM_DESTROY comes exactly once even though creation failed, so a procedure can release there
    // what it set up before it refused.
    EXPECT_EQ(TheRecorder().Of(WM_DESTROY).size(), 1u);
    EXPECT_FALSE(m_host->WindowOpen());
}

TEST_F(WindowTest, DestroySendsWmDestroyAndTheHandleDies) {
    HWND window = MakeWindow(L"Doomed");
    ASSERT_TRUE(DestroyWindow(window));
    auto destroyed = TheRecorder().Of(WM_DESTROY);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].window, window);
    // From here on the handle is stale. Destroying, posting and showing must each report failure
    // rather than act on a window that is gone.
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_FALSE(PostMessageW(window, WM_USER, 0, 0));
    EXPECT_FALSE(ShowWindow(window, SW_SHOW));
    // The destroyed window had held the foreground; afterwards there is no foreground window, not
    // a stale handle.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

// Default handling turns SC_CLOSE into WM_CLOSE, and WM_CLOSE into DestroyWindow, which sends
// WM_DESTROY. The whole chain runs inside SendMessageW, so no Pump is needed before the checks.
TEST_F(WindowTest, DefaultCloseCommandClosesAndDestroys) {
    HWND window = MakeWindow(L"Closing");
    EXPECT_EQ(SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
    EXPECT_EQ(TheRecorder().Of(WM_CLOSE).size(), 1u);
    EXPECT_EQ(TheRecorder().Of(WM_DESTROY).size(), 1u);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowTest, QuitComesAfterTheMessagesAlreadyPosted) {
    HWND window = MakeWindow(L"Queue");
    // Empties the queue of whatever creation left there, so that the order collected below holds
    // just the posts made by this test.
    Pump();
    PostMessageW(window, WM_USER + 1, 0, 0);
    PostMessageW(window, WM_USER + 2, 0, 0);
    PostQuitMessage(5);
    std::vector<UINT> order;
    MSG msg;
    // The loop does not stop at WM_QUIT but runs until the queue is empty, so a quit delivered
    // twice, or a message left behind it, would show up in the order.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        order.push_back(msg.message);
        if (msg.message == WM_QUIT) {
            // The exit code given to PostQuitMessage travels in wParam.
            EXPECT_EQ(msg.wParam, 5u);
        }
    }
    EXPECT_EQ(order, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_QUIT}));
}

// Both windows belong to one thread and share its queue. With a null window filter the messages
// come out in the order they were posted, whichever window they are for.
TEST_F(WindowTest, PeekTakesTheQueueInOrder) {
    HWND a = MakeWindow(L"A");
    HWND b = MakeWindow(L"B", 0);
    Pump();
    PostMessageW(a, WM_USER + 1, 0, 0);
    PostMessageW(b, WM_USER + 2, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

// What the device offers beyond what the program uses is refused, never half done.
TEST_F(WindowTest, ChildWindowsFiltersAndSendsAcrossThreadsAreRefused) {
    HWND window = MakeWindow(L"Top");
    // The last error is cleared first, so the code read afterwards must have been set by the
    // refused call.
    SetLastError(0);
    EXPECT_EQ(CreateWindowExW(0, L"TestWindow", L"Child", 0, 0, 0, 10, 10, window, nullptr, nullptr,
                              nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    // Both filters below would match this message. PeekMessageW therefore returns false because it
    // refuses the filter, not because there is nothing to find.
    PostMessageW(window, WM_USER, 0, 0);
    MSG msg;
    // The first pair filters by window with no message range, the second by message range with no
    // window; either one alone is enough for a refusal.
    for (const auto& [filter, low, high] :
         {std::tuple<HWND, UINT, UINT>{window, 0, 0}, {nullptr, WM_USER, WM_USER}}) {
        SetLastError(0);
        EXPECT_FALSE(PeekMessageW(&msg, filter, low, high, PM_REMOVE));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    }
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // the refusals took nothing
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    // Starts at -1 so that the expected 0 has to come from SendMessageW itself.
    LRESULT answer = -1;
    DWORD error = 0;
    // The last error belongs to the calling thread, so it is read inside this one. The join comes
    // before the locals are read, which is why plain variables will do.
    std::thread([&] {
        answer = SendMessageW(window, WM_USER, 0, 0);
        error = GetLastError();
    }).join();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // The posted WM_USER was taken with PeekMessageW but never dispatched, so any record here
    // could only come from the refused send.
    EXPECT_TRUE(TheRecorder().Of(WM_USER).empty());
}

TEST_F(WindowTest, PostFromAnotherThreadReachesTheOwnersQueue) {
    HWND window = MakeWindow(L"Owner");
    Pump();
    // Starts true, so the false expected below must have been written by the posting thread after
    // looking in its own queue.
    std::atomic<bool> posterSawIt{true};
    std::thread([&] {
        // The message goes to the queue of the thread that owns the window. The poster's own queue
        // stays empty, which its PeekMessageW then confirms.
        EXPECT_TRUE(PostMessageW(window, WM_USER + 9, 1, 2));
        MSG m;
        posterSawIt = PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE) != FALSE;
    }).join();
    EXPECT_FALSE(posterSawIt);
    Pump();
    auto got = TheRecorder().Of(WM_USER + 9);
    ASSERT_EQ(got.size(), 1u);
    // Pump ran on the test's thread, and the procedure must have run there too, not on the thread
    // that posted.
    EXPECT_EQ(got[0].thread, GetCurrentThreadId());
}

// Procedures run only on their window's thread: activation asked for by another thread reaches
// the window in its owner's next message call.
TEST_F(WindowTest, ActivationFromAnotherThreadReachesTheOwnerThread) {
    HWND a = MakeWindow(L"A");
    HWND b = MakeWindow(L"B", 0);
    Pump();
    // Drops the activation that A received when it was created, leaving the two that the other
    // thread's request causes.
    TheRecorder().log.clear();
    std::thread([&] {
        EXPECT_TRUE(SetForegroundWindow(b));
        EXPECT_TRUE(TheRecorder().Of(WM_ACTIVATE).empty());  // not on this thread
    }).join();
    Pump();
    auto activations = TheRecorder().Of(WM_ACTIVATE);
    // The window losing the foreground hears first, then the one gaining it. Both messages wait
    // for the owner's Pump.
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[0].window, a);
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
    EXPECT_EQ(activations[1].window, b);
    EXPECT_NE(LOWORD(activations[1].wParam), WA_INACTIVE);
    TheRecorder().log.clear();
    std::thread([&] { ShowWindow(b, SW_MINIMIZE); }).join();
    // The state changes at once, while the message waits: there is already no foreground window
    // here, but B learns of it only in the Pump that follows.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    Pump();
    activations = TheRecorder().Of(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 1u);
    EXPECT_EQ(activations[0].window, b);
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
    EXPECT_EQ(HIWORD(activations[0].wParam), 1) << "minimised";
    // The log was cleared before the minimise, so this covers what that request caused: none of it
    // may have run on the thread that asked.
    for (const auto& r : TheRecorder().log)
        EXPECT_EQ(r.thread, GetCurrentThreadId());
}

TEST_F(WindowTest, ForegroundChangeSendsActivateToBothSides) {
    HWND a = MakeWindow(L"A");
    EXPECT_EQ(GetForegroundWindow(), a);  // a new visible window becomes active
    ASSERT_EQ(TheRecorder().Of(WM_ACTIVATE).size(), 1u);
    // Style 0 leaves B invisible, so creating it does not take the foreground from A.
    HWND b = MakeWindow(L"B", 0);
    TheRecorder().log.clear();
    ASSERT_TRUE(SetForegroundWindow(reinterpret_cast<HWND>(V(b) | 1)));  // the low bit is ignored
    EXPECT_EQ(GetForegroundWindow(), b);
    // No Pump is needed here: the call came from the thread that owns both windows, so the
    // messages were sent before it returned.
    auto activations = TheRecorder().Of(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(activations[0].window, a);
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
    // For the window being deactivated, lParam names the window that takes over.
    EXPECT_EQ(activations[0].lParam, static_cast<LPARAM>(V(b)));
    EXPECT_EQ(activations[1].window, b);
    EXPECT_NE(LOWORD(activations[1].wParam), WA_INACTIVE);
    auto reported = EventsOf(host::DeviceChange::Foreground);
    ASSERT_FALSE(reported.empty());
    // The host is told the window's title, and the latest report must be for the window now in
    // front.
    EXPECT_EQ(reported.back().text, "B");
    // Asking again changes nothing.
    TheRecorder().log.clear();
    EXPECT_TRUE(SetForegroundWindow(b));
    EXPECT_TRUE(TheRecorder().Of(WM_ACTIVATE).empty());
    EXPECT_FALSE(SetForegroundWindow(nullptr));
}

// A procedure may call SetForegroundWindow while it is being told that it loses the foreground.
// The nested request must win: when the outer change finishes, it must not put the intruder back
// in front.
TEST_F(WindowTest, WindowCanTakeTheForegroundBackWhenDeactivated) {
    HWND a = MakeWindow(L"Keeper");
    TheRecorder().hook = [a](HWND window, UINT message, WPARAM wParam,
                             LPARAM) -> std::optional<LRESULT> {
        if (window == a && message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE)
            SetForegroundWindow(window);
        return std::nullopt;
    };
    HWND intruder = MakeWindow(L"Intruder");
    // The new window is still created successfully although it did not keep the foreground.
    EXPECT_NE(intruder, nullptr);
    EXPECT_EQ(GetForegroundWindow(), a);
}

TEST_F(WindowTest, ShowMoveAndFullScreenAreRecorded) {
    HWND window = MakeWindow(L"Shown");
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_LT(rect.bottom - rect.top, 320);  // created below the taskbar, not full screen
    ASSERT_TRUE(SHFullScreen(window, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON));
    // The three flags combine as 0x02 for the taskbar, 0x08 for the SIP button and 0x20 for the
    // start icon, giving 0x2A.
    EXPECT_EQ(platform::testing::FullScreenState(window), 0x2Au);
    // Full screen is a flag of its own and does not resize the window. The single WindowMoved
    // event expected below comes from this call.
    ASSERT_TRUE(MoveWindow(window, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN), TRUE));
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 240);
    EXPECT_EQ(rect.bottom, 320);
    auto moved = EventsOf(host::DeviceChange::WindowMoved);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].c, 240);
    EXPECT_EQ(moved[0].d, 320);
    auto full = EventsOf(host::DeviceChange::FullScreen);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_EQ(full[0].a, 0x2A);

    EXPECT_TRUE(ShowWindow(window, SW_MINIMIZE));
    EXPECT_TRUE(IsIconic(window));
    EXPECT_EQ(GetForegroundWindow(), nullptr);  // minimising gives up the foreground
    EXPECT_EQ(EventsOf(host::DeviceChange::WindowMinimised).size(), 1u);
    // Restoring undoes both effects of minimising: the window is no longer iconic and it has the
    // foreground again.
    ShowWindow(window, SW_RESTORE);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(EventsOf(host::DeviceChange::WindowRestored).size(), 1u);
    ShowWindow(window, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(EventsOf(host::DeviceChange::WindowHidden).size(), 1u);
    // Without a window there is nothing to hold the state, so the call is refused.
    EXPECT_FALSE(SHFullScreen(nullptr, SHFS_SHOWTASKBAR));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
}

// Creation and MoveWindow must turn position and size into the same rectangle, so each case goes
// through both.
TEST_F(WindowTest, RectanglesTakeNegativeSizesAsEmptyAndStopAtTheLargestLong) {
    struct Case {
        int x, y, width, height;
        RECT rect;
    };
    // Right is x plus width: 10 and 30 give 40. A negative width counts as 0, so right equals
    // left. INT_MAX - 5 plus 10 would overflow and stops at INT_MAX. INT_MIN + 1 plus INT_MAX is
    // exactly 0 and needs no limit. INT_MIN itself would mean CW_USEDEFAULT to CreateWindowExW, so
    // the lowest case starts one above it.
    const Case cases[] = {
        {10, 20, 30, 40, {10, 20, 40, 60}},
        {10, 20, -5, -1, {10, 20, 10, 20}},
        {INT_MAX - 5, INT_MAX, 10, 1, {INT_MAX - 5, INT_MAX, INT_MAX, INT_MAX}},
        {INT_MIN + 1, INT_MIN + 1, INT_MAX, INT_MAX, {INT_MIN + 1, INT_MIN + 1, 0, 0}},
    };
    const auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.x) + ", " + std::to_string(c.y) + ", " +
                                  std::to_string(c.width) + " x " + std::to_string(c.height);
        HWND created = CreateWindowExW(0, L"TestWindow", L"Created", 0, c.x, c.y, c.width, c.height,
                                       nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(created, nullptr) << label;
        RECT rect{};
        ASSERT_TRUE(GetWindowRect(created, &rect));
        EXPECT_TRUE(same(rect, c.rect)) << "created at " << label;
        // Moves the window elsewhere first. Otherwise the rectangle left from creation would pass
        // the second check even if the next call did nothing.
        ASSERT_TRUE(MoveWindow(created, 0, 0, 1, 1, TRUE));
        ASSERT_TRUE(MoveWindow(created, c.x, c.y, c.width, c.height, TRUE));
        ASSERT_TRUE(GetWindowRect(created, &rect));
        EXPECT_TRUE(same(rect, c.rect)) << "moved to " << label;
        DestroyWindow(created);
    }
}

// The high word of wParam tells the procedure whether the window is minimised as it is told. It is
// 1 when minimising takes the activation away, and 0 on restoring, because the window has already
// left the minimised state by then.
TEST_F(WindowTest, ActivationSaysWhetherTheWindowIsMinimised) {
    HWND window = MakeWindow(L"Folding");
    TheRecorder().log.clear();
    ShowWindow(window, SW_MINIMIZE);
    ShowWindow(window, SW_RESTORE);
    const auto activations = TheRecorder().Of(WM_ACTIVATE);
    ASSERT_EQ(activations.size(), 2u);
    EXPECT_EQ(LOWORD(activations[0].wParam), WA_INACTIVE);
    EXPECT_EQ(HIWORD(activations[0].wParam), 1) << "minimised";
    EXPECT_EQ(LOWORD(activations[1].wParam), WA_ACTIVE);
    EXPECT_EQ(HIWORD(activations[1].wParam), 0) << "restored";
}

// A null class or title matches anything, and class names ignore case. When both are given both
// must match, so the right class with another title finds nothing.
TEST_F(WindowTest, FindWindowByClassAndTitle) {
    HWND window = MakeWindow(L"Wavecycle");
    EXPECT_EQ(FindWindowW(L"TestWindow", L"Wavecycle"), window);
    EXPECT_EQ(FindWindowW(L"testwindow", nullptr), window);
    EXPECT_EQ(FindWindowW(nullptr, L"Wavecycle"), window);
    EXPECT_EQ(FindWindowW(L"TestWindow", L"Other"), nullptr);
    DestroyWindow(window);
    // A destroyed window must no longer be found by the names it had.
    EXPECT_EQ(FindWindowW(L"TestWindow", L"Wavecycle"), nullptr);
}

// One choice of taskbar for the device, with the two answers expected: whether a window of class
// HHTaskbar exists, and whether one of class Tray does.
struct TaskbarCase {
    platform::testing::Taskbar taskbar;
    bool hh;
    bool tray;
};

class TaskbarTest : public DeviceTest, public ::testing::WithParamInterface<TaskbarCase> {
  protected:
    // Hands the test's parameter to the fixture, which sets up the device with that taskbar.
    platform::testing::Taskbar Taskbar() const override { return GetParam().taskbar; }
};

TEST_P(TaskbarTest, DeviceHasTheChosenTaskbars) {
    HWND hh = FindWindowW(L"HHTaskbar", nullptr);
    HWND tray = FindWindowW(L"Tray", nullptr);
    EXPECT_EQ(hh != nullptr, GetParam().hh);
    EXPECT_EQ(tray != nullptr, GetParam().tray);
    for (HWND bar : {hh, tray}) {
        // A bar the device was not given is skipped; with Taskbar::None the loop checks nothing.
        if (bar == nullptr)
            continue;
        EXPECT_TRUE(IsWindowVisible(bar));
        ShowWindow(bar, SW_HIDE);
        EXPECT_FALSE(IsWindowVisible(bar));
        EXPECT_EQ(GetForegroundWindow(), nullptr);  // the taskbar never takes the foreground
    }
    if (hh != nullptr) {
        auto hidden = EventsOf(host::DeviceChange::TaskbarHidden);
        ASSERT_FALSE(hidden.empty());
        // HHTaskbar comes first in the loop above, so it is the first event even when both bars
        // exist and Tray is hidden after it.
        EXPECT_EQ(hidden[0].text, "HHTaskbar");
    }
    EXPECT_FALSE(m_host->WindowOpen());  // the taskbar is no window of the program
}

// The four choices cover each combination of the two bars: one, the other, both and neither.
INSTANTIATE_TEST_SUITE_P(
    Choices, TaskbarTest,
    ::testing::Values(TaskbarCase{platform::testing::Taskbar::HHTaskbar, true, false},
                      TaskbarCase{platform::testing::Taskbar::Tray, false, true},
                      TaskbarCase{platform::testing::Taskbar::Both, true, true},
                      TaskbarCase{platform::testing::Taskbar::None, false, false}));

TEST_F(WindowTest, PenKeysAndCloseReachTheForegroundWindow) {
    HWND window = MakeWindow(L"Input");
    MakeWindow(L"Hidden", 0);  // not foreground: gets nothing
    Pump();
    TheRecorder().log.clear();
    m_host->InjectPen(host::PenAction::Down, 10, 300);
    m_host->InjectPen(host::PenAction::Move, 500, -4);  // clamped to the screen
    m_host->InjectPen(host::PenAction::Up, 12, 301);
    m_host->InjectKey(VK_RETURN, true);
    m_host->InjectKey(VK_RETURN, true, true);
    m_host->InjectKey(VK_RETURN, false);
    m_host->InjectClose();
    // This event is never set. The wait can succeed only through input, and reports that as
    // WAIT_OBJECT_0 plus the number of handles, here 1. The five seconds only bound a failing run.
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_EQ(MsgWaitForMultipleObjectsEx(1, &never, 5000, 0x7F, 0), WAIT_OBJECT_0 + 1);
    CloseHandle(never);
    MSG msg;
    std::vector<MSG> got;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        got.push_back(msg);
    // Three pen actions, three key events and one close give seven messages. None is merged or
    // dropped, and the order of injection is kept.
    ASSERT_EQ(got.size(), 7u);
    for (const auto& m : got)
        EXPECT_EQ(m.hwnd, window);
    EXPECT_EQ(got[0].message, WM_LBUTTONDOWN);
    // The y coordinate sits in the high word and x in the low one. The shift binds tighter than
    // the or, so this reads 10 | (300 << 16).
    EXPECT_EQ(got[0].lParam, 10 | 300 << 16);
    EXPECT_EQ(got[1].message, WM_MOUSEMOVE);
    // The pen went to 500, -4. On a screen 240 wide the last column is 239, and a negative y
    // becomes 0.
    EXPECT_EQ(got[1].lParam, 239 | 0 << 16);
    EXPECT_EQ(got[2].message, WM_LBUTTONUP);
    EXPECT_EQ(got[3].message, WM_KEYDOWN);
    EXPECT_EQ(got[3].wParam, static_cast<WPARAM>(VK_RETURN));
    // Bit 30 says whether the key was already down before this message: clear for the first press,
    // set for the repeat that follows.
    EXPECT_EQ(got[3].lParam & (1 << 30), 0);
    EXPECT_EQ(got[4].message, WM_KEYDOWN);
    EXPECT_NE(got[4].lParam & (1 << 30), 0);  // a repeat
    EXPECT_EQ(got[5].message, WM_KEYUP);
    EXPECT_EQ(got[6].message, WM_SYSCOMMAND);
    // The system keeps the low four bits of a WM_SYSCOMMAND wParam for itself, so they are masked
    // off before comparing.
    EXPECT_EQ(got[6].wParam & 0xFFF0, SC_CLOSE);
    POINT p{};
    GetCursorPos(&p);
    // The cursor stays where the pen was lifted.
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 301);
    EXPECT_EQ(GetAsyncKeyState(VK_RETURN) & 0x8000, 0);

    m_host->InjectKey('A', true);
    Pump();  // PeekMessageW looks at the desktop when the queue is empty
    EXPECT_NE(GetAsyncKeyState('A') & 0x8000, 0);
    // The messages read by the loop above were never dispatched, so the log holds nothing from
    // them; this key-down is the one for 'A'.
    ASSERT_FALSE(TheRecorder().Of(WM_KEYDOWN).empty());
    auto chars = TheRecorder().Of(WM_CHAR);
    ASSERT_EQ(chars.size(), 1u);  // TranslateMessage made it
    // The key code is the capital letter, but Shift is not down, so the character is lower case.
    EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('a'));
}

// Ctrl+Q typed faster than the queue is read: GetAsyncKeyState already says Control is up
// when Q's message is taken, GetKeyState says what was down when Q went down.
TEST_F(WindowTest, GetKeyStateFollowsTheKeyMessagesTaken) {
    MakeWindow(L"Keys");
    Pump();
    m_host->InjectKey(VK_CONTROL, true);
    m_host->InjectKey('Q', true);
    m_host->InjectKey('Q', false);
    m_host->InjectKey(VK_CONTROL, false);
    HANDLE never = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Waiting brings the injected keys in without taking a message, so GetKeyState must still show
    // the state from before them.
    ASSERT_EQ(MsgWaitForMultipleObjectsEx(1, &never, 5000, QS_KEY, 0), WAIT_OBJECT_0 + 1);
    CloseHandle(never);
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0) << "nothing taken yet";
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(GetKeyState(VK_CONTROL), 0) << "a look does not take it";
    // Down: high bit; each press flips the low (toggle) bit.
    const SHORT controlDown = static_cast<SHORT>(0x8001);
    const SHORT afterRelease = 0x0001;
    const struct {
        UINT message;
        WPARAM key;
        SHORT control, q;
    } steps[] = {{WM_KEYDOWN, VK_CONTROL, controlDown, 0},
                 {WM_KEYDOWN, 'Q', controlDown, static_cast<SHORT>(0x8001)},
                 {WM_KEYUP, 'Q', controlDown, afterRelease},
                 {WM_KEYUP, VK_CONTROL, afterRelease, afterRelease}};
    // Each message taken moves GetKeyState one step. Control goes from 0 to 0x8001 when its press
    // is taken, stays there through both Q messages, and falls to 0x0001 on release: no longer
    // down, but the toggle bit remains.
    for (const auto& step : steps) {
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
        ASSERT_EQ(msg.message, step.message);
        ASSERT_EQ(msg.wParam, step.key);
        EXPECT_EQ(GetKeyState(VK_CONTROL), step.control) << msg.message << " " << msg.wParam;
        EXPECT_EQ(GetKeyState('Q'), step.q) << msg.message << " " << msg.wParam;
    }
    EXPECT_EQ(GetAsyncKeyState(VK_CONTROL) & 0x8000, 0);
    // Virtual key codes run from 0 to 255. One below and one above that range answer 0.
    EXPECT_EQ(GetKeyState(-1), 0);
    EXPECT_EQ(GetKeyState(256), 0);
}

TEST_F(WindowTest, CloseRequestBeforeAnyWindowReachesTheFirstOne) {
    m_host->InjectClose();  // a signal during start-up, say
    // There is no window yet to take the request, and this Pump must not use it up.
    Pump();
    HWND window = MakeWindow(L"Late");
    Pump();
    auto commands = TheRecorder().Of(WM_SYSCOMMAND);
    // The request was kept for the window and is delivered once.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].window, window);
    EXPECT_EQ(commands[0].wParam & 0xFFF0, SC_CLOSE);
}

// A hidden window does not open the host's window, but once that is open a hidden window is enough
// to keep it so. It closes when the last top-level window is destroyed.
TEST_F(WindowTest, FirstVisibleWindowOpensTheHostWindowAndTheLastClosesIt) {
    HWND hidden = MakeWindow(L"Hidden", 0);
    EXPECT_FALSE(m_host->WindowOpen());
    HWND shown = MakeWindow(L"Wave\u00e9cycle");
    EXPECT_TRUE(m_host->WindowOpen());
    // The literal is split because a hex escape takes as many hex digits as follow, and the c of
    // "cycle" is one.
    EXPECT_EQ(m_host->WindowTitle(),
              "Wave\xc3\xa9"
              "cycle");  // UTF-8
    DestroyWindow(shown);
    EXPECT_TRUE(m_host->WindowOpen());  // one top-level window is left
    DestroyWindow(hidden);
    EXPECT_FALSE(m_host->WindowOpen());
}

TEST_F(WindowTest, MessageBoxGoesToTheHostOrElseToStderr) {
    EXPECT_EQ(MessageBoxW(nullptr, L"Could not open display.\nError code=0x80004005.", L"Error",
                          MB_OK | MB_ICONERROR | MB_SETFOREGROUND),
              IDOK);
    auto boxes = m_host->MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].text, "Could not open display.\nError code=0x80004005.");

    host::InstallHost(nullptr);  // the null host: no box can be shown
    // The fixture's pointer is cleared with the change of host, so nothing can reach the replaced
    // host through it.
    m_host = nullptr;
    ::testing::internal::CaptureStderr();
    // The caller gets IDOK even when no box can be shown, so it carries on as if the user had
    // confirmed.
    EXPECT_EQ(MessageBoxW(nullptr, L"Caf\u00e9", L"Error", MB_OK), IDOK);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Error"), std::string::npos);
    EXPECT_NE(err.find("Caf\xc3\xa9"), std::string::npos);
}

// Uses plain TEST: these calls only compute on a RECT and need no device.
TEST(RectTest, PointsOnTheRightAndBottomEdgesAreOutside) {
    RECT r{};
    ASSERT_TRUE(SetRect(&r, 20, 300, 240, 320));
    // Left and top belong to the rectangle, right and bottom do not. So 20, 300 and 239, 319 are
    // the extreme corners inside, while x = 240 or 19 and y = 320 or 299 are each one step
    // outside.
    struct Case {
        LONG x, y;
        BOOL inside;
    } cases[] = {{20, 300, TRUE},   {239, 319, TRUE}, {240, 310, FALSE},
                 {100, 320, FALSE}, {19, 310, FALSE}, {100, 299, FALSE}};
    for (const auto& c : cases)
        EXPECT_EQ(PtInRect(&r, POINT{c.x, c.y}), c.inside) << c.x << "," << c.y;
    RECT empty{};
    // With left equal to right there is no x that is at least left and below right, so even the
    // origin is outside.
    EXPECT_FALSE(PtInRect(&empty, POINT{0, 0}));
}

}  // namespace
}  // namespace platform_test
