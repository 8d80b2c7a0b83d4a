// The frame thread: pacing, skipped frames, frame flags, a lost back buffer, failures and
// display-mode changes.
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell_test_support.h"

namespace shell_test {
namespace {

using gfx::testing::CallCount;
using gfx::testing::ForceNext;
using gfx::testing::Operation;

using FrameThreadTest = ShellTest;

// Library call counts as seen on entry to each DrawFrame.
struct Counts {
    // Tests subtract one entry from the next, so calls made during start-up, such as the first
    // fetch of the back buffer, drop out of the comparison.
    int flips;
    int waits;
    int backBuffers;
};

Counts CountsNow() {
    return Counts{CallCount(Operation::Flip), CallCount(Operation::WaitForNextFrame),
                  CallCount(Operation::GetBackBuffer)};
}

TEST_F(FrameThreadTest, SkippedFramesAreFlippedAndPacedButNotDrawn) {
    RecordingApp app;
    std::vector<Counts> seen;
    app.script = [&](RecordingApp& self, int frame, DWORD) {
        seen.push_back(CountsNow());
        if (frame == 0) {
            // Requested while frame 0 is being drawn, so the skipping starts after this frame's
            // own flip: one flip for frame 0 plus two for the skipped passes gives the difference
            // of 3 expected below.
            EXPECT_EQ(self.SkipFrames(2), S_OK);
        }
        // The frame number counts DrawFrame calls, not passes of the thread. The two skipped
        // passes do not run the script, so this is the third draw.
        if (frame == 2) {
            self.RequestQuit();
        }
        return S_OK;
    };
    EXPECT_EQ(app.Run(), S_OK);
    ASSERT_EQ(seen.size(), 3u);
    // Draw, then two passes that only flip and wait, then the next draw.
    EXPECT_EQ(seen[1].flips - seen[0].flips, 3);
    EXPECT_EQ(seen[1].waits - seen[0].waits, 3);
    // Once the count is used up, the thread is back to one flip and one wait for each draw.
    EXPECT_EQ(seen[2].flips - seen[1].flips, 1);
    EXPECT_EQ(seen[2].waits - seen[1].waits, 1);
    EXPECT_EQ(app.m_nSkipFrames.load(), 0u);
}

TEST_F(FrameThreadTest, LateFrameFlagDescribesOnlyThePassJustEnded) {
    RecordingApp app;
    std::vector<DWORD> flags;
    app.script = [&](RecordingApp& self, int frame, DWORD frameFlags) {
        flags.push_back(frameFlags);
        if (frame == 0) {
            // The forced result applies to the wait that ends this pass, so the late flag shows up
            // in the next DrawFrame call, frame 1.
            ForceNext(Operation::WaitForNextFrame, GDINFO_FRAMELATE);
        } else if (frame == 1) {
            // Forcing an on-time result keeps a slow test machine from making this wait late for
            // real and setting the flag in frame 2.
            ForceNext(Operation::WaitForNextFrame, GD_OK);
        } else {
            self.RequestQuit();
        }
        return S_OK;
    };
    EXPECT_EQ(app.Run(), S_OK);
    EXPECT_EQ(flags, (std::vector<DWORD>{0, CFullScreenApp::kFrameLate, 0}));
}

TEST_F(FrameThreadTest, LostBackBufferIsFetchedAgainBeforeTheNextDraw) {
    RecordingApp app;
    std::vector<Counts> seen;
    app.script = [&](RecordingApp& self, int frame, DWORD) {
        seen.push_back(CountsNow());
        if (frame == 0) {
            // The loss is reported by the flip after frame 0. The thread must fetch a new back
            // buffer before it draws frame 1, and the run goes on as normal.
            ForceNext(Operation::Flip, GDERR_BACKBUFFERLOST);
        }
        if (frame == 2) {
            self.RequestQuit();
        }
        return S_OK;
    };
    EXPECT_EQ(app.Run(), S_OK);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].backBuffers - seen[0].backBuffers, 1);
    // The buffer is fetched once per loss; later frames go on using the one already held.
    EXPECT_EQ(seen[2].backBuffers - seen[1].backBuffers, 0);
    EXPECT_EQ(app.Count("DrawFrame"), 3);
}

TEST_F(FrameThreadTest, FailingDrawFrameEndsTheRunWithoutAFlip) {
    // The cast gives both list elements the same type; a bare nullptr next to a string literal
    // would not let the loop deduce one.
    for (const WCHAR* hookText : {static_cast<const WCHAR*>(nullptr), L"Drawing failed."}) {
        // Call counts and message boxes from the previous round have to be gone, or the single
        // flip expected below would add up to two.
        Reset(platform::testing::Taskbar::HHTaskbar);
        RecordingApp app;
        app.hookError = hookText;
        app.script = [](RecordingApp&, int frame, DWORD) { return frame == 1 ? E_FAIL : S_OK; };
        // A failing DrawFrame does not become the result of Run. The user learns of it just
        // through the stored text, and with no text the run ends silently.
        EXPECT_EQ(app.Run(), S_OK);
        EXPECT_EQ(app.Count("DrawFrame"), 2);
        // The one flip belongs to frame 0; frame 1 failed and was not shown.
        EXPECT_EQ(CallCount(Operation::Flip), 1);
        EXPECT_EQ(app.Count("OnStop"), 1);
        EXPECT_EQ(app.m_bQuit.load(), 0);  // the thread ended by itself
        EXPECT_EQ(app.m_hWnd, nullptr);
        if (hookText == nullptr) {
            EXPECT_TRUE(MessageBoxTexts().empty());
        } else {
            EXPECT_EQ(MessageBoxTexts(), std::vector<std::string>{"Drawing failed."});
        }
    }
}

TEST_F(FrameThreadTest, DisplayModeChangeReloadsAssetsAndRefreshesThePen) {
    RecordingApp app;
    host::ScriptedHost& scripted = Host();
    POINT expectedPen{30, 40};
    std::vector<Counts> seen;
    bool penSeen = false;
    bool moveSeen = false;
    app.script = [&](RecordingApp& self, int frame, DWORD) {
        seen.push_back(CountsNow());
        if (frame == 0) {
            // Put the cursor somewhere known first.
            scripted.InjectTap(30, 40);
            // DrawFrame blocks the frame thread here while the main thread goes on dispatching the
            // tap. Waiting for the pen-up makes sure the cursor position is settled before the
            // mode change is requested.
            penSeen = WaitUntil([&] { return self.Count("OnPenUp") == 1; });
            EXPECT_EQ(self.RequestDisplayMode(1), S_OK);
            // The request just marks the change as pending. The frame thread carries it out after
            // this DrawFrame returns and has cleared the mark by the time frame 1 is drawn.
            EXPECT_EQ(self.m_bModeChangePending.load(), 1);
        } else if (frame == 1) {
            EXPECT_EQ(self.m_bModeChangePending.load(), 0);
            // Converted in frame 1 because the mapping belongs to the new display mode; the same
            // device point (30, 40) can have other logical coordinates than before the change.
            self.m_display.DeviceToLogical(&expectedPen);
            // The move arrives through the main thread, so quitting without this wait could end
            // the run before it is delivered.
            moveSeen = WaitUntil([&] { return self.Count("OnPenMove") == 1; });
            self.RequestQuit();
        }
        return S_OK;
    };
    EXPECT_EQ(app.Run(), S_OK);
    EXPECT_TRUE(penSeen);
    EXPECT_TRUE(moveSeen);
    ASSERT_EQ(seen.size(), 2u);

    const std::vector<std::string> hooks = {"OnStart",    "LoadAssets", "DrawFrame",
                                            "LoadAssets", "DrawFrame",  "OnStop"};
    // Pen hooks are left out here, as they are checked separately; what remains must show the
    // reload falling between the two draws.
    std::vector<std::string> drawingHooks;
    for (const Call& call : app.Calls()) {
        if (call.hook == "LoadAssets" || call.hook == "DrawFrame" || call.hook == "OnStart" ||
            call.hook == "OnStop") {
            drawingHooks.push_back(call.hook);
        }
    }
    EXPECT_EQ(drawingHooks, hooks);
    const std::vector<Call> loads = app.CallsOf("LoadAssets");
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_TRUE(loads[0].onMainThread);
    // The reload runs on the frame thread, unlike the first load, so an implementation of
    // LoadAssets must not depend on being called from the main thread.
    EXPECT_FALSE(loads[1].onMainThread);
    // One call comes from start-up and one from the change.
    EXPECT_EQ(CallCount(Operation::SetDisplayMode), 2);
    EXPECT_EQ(seen[1].backBuffers - seen[0].backBuffers, 1);

    const std::vector<Call> moves = app.CallsOf("OnPenMove");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].a, expectedPen.x);
    EXPECT_EQ(moves[0].b, expectedPen.y);
    EXPECT_TRUE(MessageBoxTexts().empty());
}

TEST_F(FrameThreadTest, FailingDisplayModeChangeEndsTheRun) {
    struct Case {
        const char* name;
        std::optional<Operation> failing;  // none: the reload of the assets fails
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"mode",
         Operation::SetDisplayMode,
         {"Could not change display mode.\nError code=0x80004005."}},
        {"back buffer",
         Operation::GetBackBuffer,
         {"Could not retrieve backbuffer.\nError code=0x80004005."}},
        {"assets", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset(platform::testing::Taskbar::HHTaskbar);
        RecordingApp app;
        if (!c.failing) {
            // Affects the second LoadAssets call and not the first, so start-up succeeds and the
            // reload is what fails.
            app.reloadResult = E_FAIL;
        }
        app.script = [&](RecordingApp& self, int, DWORD) {
            if (c.failing) {
                // Planned from inside DrawFrame, when start-up has already made its own calls to
                // the same functions. Planned earlier, the fault would hit start-up instead of the
                // mode change.
                ForceNext(*c.failing, E_FAIL);
            }
            self.RequestDisplayMode(1);
            return S_OK;
        };
        EXPECT_EQ(app.Run(), S_OK);
        EXPECT_EQ(app.Count("DrawFrame"), 1);
        EXPECT_EQ(app.Count("OnStop"), 1);
        // The reload is the last step of a change, so a failing mode switch or back buffer ends
        // the run with just the start-up load counted.
        EXPECT_EQ(app.Count("LoadAssets"), c.failing ? 1 : 2);
        EXPECT_EQ(MessageBoxTexts(), c.shown);
        EXPECT_EQ(app.m_hWnd, nullptr);
    }
}

// The thread on its own, without a run around it.
TEST_F(FrameThreadTest, QuitBeforeTheFirstPassEndsAtOnceSignallingBoth) {
    RecordingApp app;
    app.RequestQuit();
    // Called directly on the test's thread, which works because the quit flag is already set and
    // the procedure returns without drawing.
    EXPECT_EQ(RecordingApp::FrameThreadProc(&app), 0u);
    EXPECT_TRUE(app.Calls().empty());
    EXPECT_EQ(CallCount(Operation::Flip), 0);
    // A timeout of 0 reads the state of the event without waiting: both must already be signalled
    // when the procedure returns.
    EXPECT_EQ(WaitForSingleObject(app.m_hThreadIdle, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(app.m_hThreadEnded, 0), WAIT_OBJECT_0);
}

TEST_F(FrameThreadTest, IdleThreadSignalsWhileHidingAndEndsOnQuit) {
    RecordingApp app;
    // Both flags are set before the thread starts, so its very first pass already finds the
    // application hidden and draws nothing.
    app.m_bHiding = TRUE;
    app.m_bActive = FALSE;
    std::thread frames([&] { RecordingApp::FrameThreadProc(&app); });
    EXPECT_EQ(WaitForSingleObject(app.m_hThreadIdle, 3000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(app.m_hThreadEnded, 0), WAIT_TIMEOUT);  // still idling
    app.RequestQuit();
    // The quit request alone gets the thread out of idling; the application is still inactive and
    // hiding at this point.
    EXPECT_EQ(WaitForSingleObject(app.m_hThreadEnded, 3000), WAIT_OBJECT_0);
    frames.join();
    EXPECT_TRUE(app.Calls().empty());
    EXPECT_EQ(CallCount(Operation::Flip), 0);
    EXPECT_EQ(CallCount(Operation::WaitForNextFrame), 0);
}

}  // namespace
}  // namespace shell_test
