// The display over the scripted host: opening, frames reaching the host, the lost back buffer
// after a resume or a mode change, point mapping while another thread flips; key lists.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "gfx/gd.h"
#include "gfx/testing.h"
#include "platform/coredll.h"
#include "platform/host/host.h"
#include "platform/host/scripted/scripted_host.h"
#include "platform/testing.h"
#include "surface_util.h"

namespace {

using std::chrono::milliseconds;

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// A fresh device on this thread, the scripted host and one shown window.
class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto scripted = std::make_unique<host::ScriptedHost>();
        m_host = scripted.get();
        host::InstallHost(std::move(scripted));
        platform::testing::ResetDevice();
        gfx::testing::ClearFaults();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.lpszClassName = L"GfxTestWndCls";
        ASSERT_NE(RegisterClassW(&windowClass), 0);
        m_window = CreateWindowExW(0, L"GfxTestWndCls", L"GfxTest", WS_POPUP | WS_VISIBLE, 0, 0,
                                   240, 320, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
    }
    void TearDown() override {
        gfx::testing::ClearFaults();
        DestroyWindow(m_window);
        UnregisterClassW(L"GfxTestWndCls", nullptr);
    }

    // Fills the back buffer with a colour and marks pixel (x, y).
    static void Draw(CGapiSurface& backBuffer, DWORD color, int x, int y, std::uint16_t mark) {
        ASSERT_EQ(backBuffer.FillRect(nullptr, color, 0, nullptr), GD_OK);
        GDBUFFERDESC desc{};
        ASSERT_EQ(backBuffer.GetBuffer(&desc), GD_OK);
        *reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(desc.pBuffer) +
                                          x * desc.lXPitch + y * desc.lYPitch) = mark;
        ASSERT_EQ(backBuffer.ReleaseBuffer(), GD_OK);
    }

    host::ScriptedHost* m_host = nullptr;
    HWND m_window = nullptr;
};

TEST_F(DeviceTest, OpenNeedsAWindowAScreenAndAFreeDisplay) {
    CGapiDisplay display;
    EXPECT_EQ(display.OpenDisplay(nullptr, GDOPEN_FULLSCREEN), GDERR_INVALIDPARAMS);
    EXPECT_EQ(display.OpenDisplay(reinterpret_cast<HWND>(std::uintptr_t{0x1230}), 0x1000),
              GDERR_INVALIDPARAMS);
    EXPECT_EQ(display.OpenDisplay(m_window, 0x1001), GDERR_INVALIDPARAMS);
    m_host->SetDisplayAvailable(false);
    EXPECT_EQ(display.OpenDisplay(m_window, 0x1000), GDERR_NOSCREEN);
    m_host->SetDisplayAvailable(true);

    for (DWORD mode : {0u, 2u, 3u, 0xFFFFFFFFu}) {
        EXPECT_EQ(display.SetDisplayMode(mode), GDERR_INVALIDMODE) << mode;
    }
    EXPECT_EQ(display.SetDisplayMode(1), GD_OK);
    EXPECT_EQ(display.OpenDisplay(m_window, 0x1000), GD_OK);
    EXPECT_EQ(display.OpenDisplay(m_window, 0x1000), GDERR_DISPLAYOPEN);
    {
        CGapiDisplay second;
        EXPECT_EQ(second.OpenDisplay(m_window, 0), GDERR_DISPLAYOPEN);  // one screen
    }
    EXPECT_EQ(display.CloseDisplay(), GD_OK);
    EXPECT_EQ(display.CloseDisplay(), GDERR_DISPLAYNOTOPEN);
    {
        CGapiDisplay other;
        EXPECT_EQ(other.OpenDisplay(m_window, 0), GD_OK);
        // Destroyed while open: the screen is free again.
    }
    EXPECT_EQ(display.OpenDisplay(m_window, 0x1000), GD_OK);
}

TEST_F(DeviceTest, FlipHandsTheBackBufferToTheHost) {
    CGapiDisplay display;
    ASSERT_EQ(display.OpenDisplay(m_window, 0x1000), GD_OK);
    CGapiSurface backBuffer;
    ASSERT_EQ(display.GetBackBuffer(&backBuffer), GD_OK);
    EXPECT_EQ(backBuffer.GetWidth(), 240u);
    EXPECT_EQ(backBuffer.GetHeight(), 320u);
    Draw(backBuffer, 0x0000FF, 239, 319, 0xF800);

    // Flipped on another thread, as the frame thread does.
    HRESULT result = E_FAIL;
    std::thread frameThread([&] { result = display.Flip(); });
    frameThread.join();
    EXPECT_EQ(result, GD_OK);
    ASSERT_TRUE(m_host->WaitForFrameCount(1, milliseconds(2000)));
    const std::optional<host::Frame> frame = m_host->LastFrame();
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(frame->At(0, 0), 0x001F);
    EXPECT_EQ(frame->At(120, 160), 0x001F);
    EXPECT_EQ(frame->At(239, 319), 0xF800);
}

// A back buffer nobody wrote since the last flip is not handed over again; any write, a lock
// (anything may have been written through it) and a new back buffer are.
TEST_F(DeviceTest, FlipHandsOverOnlyABackBufferWrittenSinceTheLastFlip) {
    CGapiDisplay display;
    ASSERT_EQ(display.OpenDisplay(m_window, 0x1000), GD_OK);
    CGapiSurface backBuffer;
    ASSERT_EQ(display.GetBackBuffer(&backBuffer), GD_OK);
    EXPECT_EQ(display.Flip(), GD_OK);  // the first black picture is shown
    EXPECT_EQ(m_host->FrameCount(), 1u);
    EXPECT_EQ(display.Flip(), GD_OK);
    EXPECT_EQ(m_host->FrameCount(), 1u) << "untouched";

    const RECT dot{7, 9, 8, 10};
    ASSERT_EQ(backBuffer.FillRect(&dot, 0xFFFFFF, 0, nullptr), GD_OK);
    EXPECT_EQ(display.Flip(), GD_OK);
    EXPECT_EQ(m_host->FrameCount(), 2u);
    EXPECT_EQ(m_host->LastFrame()->At(7, 9), 0xFFFF);

    GDBUFFERDESC desc{};
    ASSERT_EQ(backBuffer.GetBuffer(&desc), GD_OK);
    ASSERT_EQ(backBuffer.ReleaseBuffer(), GD_OK);
    EXPECT_EQ(display.Flip(), GD_OK);
    EXPECT_EQ(m_host->FrameCount(), 3u) << "locked since";
    // The same back buffer fetched again is still untouched.
    ASSERT_EQ(display.GetBackBuffer(&backBuffer), GD_OK);
    EXPECT_EQ(display.Flip(), GD_OK);
    EXPECT_EQ(m_host->FrameCount(), 3u);

    ASSERT_EQ(display.SuspendDisplay(), GD_OK);
    ASSERT_EQ(display.ResumeDisplay(), GD_OK);
    EXPECT_EQ(display.Flip(), GDERR_BACKBUFFERLOST);
    ASSERT_EQ(display.GetBackBuffer(&backBuffer), GD_OK);
    EXPECT_EQ(display.Flip(), GD_OK);
    EXPECT_EQ(m_host->FrameCount(), 4u) << "a new back buffer";
    EXPECT_EQ(m_host->LastFrame()->At(7, 9), 0x0000);
}

// Each call says whether the stamp moved since the one before (or since this was made).
template <class ReadStamp>
auto MovesOf(ReadStamp read) {
    return [read, last = read()]() mutable {
        const std::uint64_t now = read();
        const bool changed = now != last;
        last = now;
        return changed;
    };
}

// Locked, the stamp moves at every look; released, it moves once more and then stands.
template <class Moved>
void ExpectMovingWhileLocked(CGapiSurface& surface, Moved& moved) {
    GDBUFFERDESC desc{};
    ASSERT_EQ(surface.GetBuffer(&desc), GD_OK);
    EXPECT_TRUE(moved());
    EXPECT_TRUE(moved()) << "locked: never the same twice";
    ASSERT_EQ(surface.ReleaseBuffer(), GD_OK);
    EXPECT_TRUE(moved());
    EXPECT_FALSE(moved());
}

// What a surface's change stamp follows: its pixels, its key, its glyphs, which store it names.
TEST_F(DeviceTest, ChangeStampsMoveWithEverythingDrawingDependsOn) {
    CGapiSurface surface;
    ASSERT_EQ(surface.CreateSurface(4, 4), GD_OK);
    CGapiSurface target;
    ASSERT_EQ(target.CreateSurface(4, 4), GD_OK);
    auto moved = MovesOf([&] { return surface.GetChangeStamp(); });
    EXPECT_FALSE(moved());
    // Being a blit's source changes nothing.
    ASSERT_EQ(target.BltFast(0, 0, &surface, nullptr, GDBLTFAST_KEYSRC, nullptr), GD_OK);
    EXPECT_FALSE(moved());
    ASSERT_EQ(surface.FillRect(nullptr, 0x00FF00, 0, nullptr), GD_OK);
    EXPECT_TRUE(moved()) << "a fill";
    ASSERT_EQ(surface.SetColorKey(0xFF00FF), GD_OK);
    EXPECT_TRUE(moved()) << "a key";
    ASSERT_EQ(surface.BltFast(1, 1, &target, nullptr, 0, nullptr), GD_OK);
    EXPECT_TRUE(moved()) << "a blit onto it";
    ExpectMovingWhileLocked(surface, moved);
    ASSERT_EQ(surface.CreateSurface(4, 4), GD_OK);
    EXPECT_TRUE(moved()) << "a new image";
    CGapiBitmapFont font;
    ASSERT_EQ(font.CreateSurface(4, 4), GD_OK);
    const std::uint64_t before = font.GetChangeStamp();
    EXPECT_NE(font.CreateFont(0, nullptr), GD_OK);  // no marks: refused, glyphs forgotten
    EXPECT_NE(font.GetChangeStamp(), before);
}

// The library-wide stamp moves with any surface's change, and only while something is locked
// does it move by itself; a surface dropped while locked takes its lock with it.
TEST_F(DeviceTest, TheLibraryStampMovesWithAnySurfaceAndStaysOtherwise) {
    CGapiSurface first;
    ASSERT_EQ(first.CreateSurface(4, 4), GD_OK);
    CGapiSurface second;
    ASSERT_EQ(second.CreateSurface(4, 4), GD_OK);
    auto moved = MovesOf([] { return CGapiSurface::GetLibraryChangeStamp(); });
    EXPECT_FALSE(moved());
    ASSERT_EQ(first.BltFast(0, 0, &second, nullptr, 0, nullptr), GD_OK);
    EXPECT_TRUE(moved()) << "a blit onto one";
    ASSERT_EQ(second.FillRect(nullptr, 0x00FF00, 0, nullptr), GD_OK);
    EXPECT_TRUE(moved()) << "a fill of the other";
    EXPECT_FALSE(moved());
    ExpectMovingWhileLocked(second, moved);
    GDBUFFERDESC desc{};
    {
        CGapiSurface dropped;
        ASSERT_EQ(dropped.CreateSurface(4, 4), GD_OK);
        ASSERT_EQ(dropped.GetBuffer(&desc), GD_OK);
    }
    EXPECT_TRUE(moved());
    EXPECT_FALSE(moved()) << "dropped while locked";
}

TEST_F(DeviceTest, ResumeLosesTheBackBufferOnceAndOnlyAFreshOneIsShown) {
    CGapiDisplay display;
    ASSERT_EQ(display.OpenDisplay(m_window, 0x1000), GD_OK);
    CGapiSurface stale;
    ASSERT_EQ(display.GetBackBuffer(&stale), GD_OK);

    ASSERT_EQ(display.SuspendDisplay(), GD_OK);
    EXPECT_EQ(display.Flip(), GDERR_DISPLAYSUSPENDED);
    ASSERT_EQ(display.ResumeDisplay(), GD_OK);
    Draw(stale, 0xFFFFFF, 0, 0, 0x1234);
    EXPECT_EQ(display.Flip(), GDERR_BACKBUFFERLOST);
    EXPECT_EQ(m_host->FrameCount(), 0u);

    // A caller that did not fetch again flips a buffer nobody drew.
    EXPECT_EQ(display.Flip(), GD_OK);
    ASSERT_TRUE(m_host->WaitForFrameCount(1, milliseconds(2000)));
    EXPECT_EQ(m_host->LastFrame()->At(5, 5), 0x0000);

    CGapiSurface fresh;
    ASSERT_EQ(display.GetBackBuffer(&fresh), GD_OK);
    Draw(fresh, 0x00FF00, 3, 4, 0xFFFF);
    EXPECT_EQ(display.Flip(), GD_OK);
    ASSERT_TRUE(m_host->WaitForFrameCount(2, milliseconds(2000)));
    EXPECT_EQ(m_host->LastFrame()->At(5, 5), 0x07E0);
    EXPECT_EQ(m_host->LastFrame()->At(3, 4), 0xFFFF);

    // A resume without a suspend loses nothing.
    EXPECT_EQ(display.ResumeDisplay(), GD_OK);
    EXPECT_EQ(display.Flip(), GD_OK);
}

TEST_F(DeviceTest, ModeChangeWhileOpenLosesTheBackBufferUntilFetchedAgain) {
    CGapiDisplay display;
    ASSERT_EQ(display.OpenDisplay(m_window, 0x1000), GD_OK);
    CGapiSurface backBuffer;
    ASSERT_EQ(display.GetBackBuffer(&backBuffer), GD_OK);
    ASSERT_EQ(display.SetDisplayMode(1), GD_OK);
    EXPECT_EQ(display.Flip(), GDERR_BACKBUFFERLOST);
    EXPECT_EQ(display.Flip(), GD_OK);

    // Fetched again before the flip, as a mode change does: no loss is reported.
    ASSERT_EQ(display.SetDisplayMode(1), GD_OK);
    ASSERT_EQ(display.GetBackBuffer(&backBuffer), GD_OK);
    EXPECT_EQ(display.Flip(), GD_OK);
}

TEST_F(DeviceTest, ClosedDisplayRefusesAndItsOldBackBufferStaysSafe) {
    CGapiDisplay display;
    CGapiSurface backBuffer;
    EXPECT_EQ(display.GetBackBuffer(&backBuffer), GDERR_DISPLAYNOTOPEN);
    EXPECT_EQ(display.Flip(), GDERR_DISPLAYNOTOPEN);
    EXPECT_EQ(display.SuspendDisplay(), GDERR_DISPLAYNOTOPEN);
    EXPECT_EQ(display.ResumeDisplay(), GDERR_DISPLAYNOTOPEN);
    EXPECT_EQ(display.GetBackBuffer(nullptr), GDERR_INVALIDPARAMS);

    ASSERT_EQ(display.OpenDisplay(m_window, 0x1000), GD_OK);
    ASSERT_EQ(display.GetBackBuffer(&backBuffer), GD_OK);
    GDBUFFERDESC desc{};
    ASSERT_EQ(backBuffer.GetBuffer(&desc), GD_OK);
    CGapiSurface locked;
    ASSERT_EQ(locked.CreateSurface(1, 1), GD_OK);
    GDBUFFERDESC lockedDesc{};
    ASSERT_EQ(locked.GetBuffer(&lockedDesc), GD_OK);
    EXPECT_EQ(display.GetBackBuffer(&locked), GDERR_LOCKEDSURFACE);
    ASSERT_EQ(backBuffer.ReleaseBuffer(), GD_OK);
    ASSERT_EQ(display.CloseDisplay(), GD_OK);
    EXPECT_EQ(backBuffer.FillRect(nullptr, 0xFFFFFF, 0, nullptr), GD_OK);
    EXPECT_EQ(display.Flip(), GDERR_DISPLAYNOTOPEN);
    EXPECT_EQ(m_host->FrameCount(), 0u);
}

// Surfaces that name the back buffer share its pixels: a change made through one, even while
// another holds them locked, is seen by the next keyed blit from the other; and a surface that
// fetches the new back buffer after a loss blits the new pixels, not what it knew of the old.
TEST_F(DeviceTest, KeyedBlitsFromTheBackBufferSeeEveryChangeToIt) {
    CGapiDisplay display;
    ASSERT_EQ(display.OpenDisplay(m_window, 0x1000), GD_OK);
    CGapiSurface writer;
    CGapiSurface source;
    ASSERT_EQ(display.GetBackBuffer(&writer), GD_OK);
    ASSERT_EQ(display.GetBackBuffer(&source), GD_OK);
    ASSERT_EQ(writer.FillRect(nullptr, 0x0000FF, 0, nullptr), GD_OK);
    ASSERT_EQ(source.SetColorKey(0xFF00FF), GD_OK);

    constexpr std::uint16_t kBlue = 0x001F;
    constexpr std::uint16_t kGreen = 0x07E0;  // the target's own colour
    CGapiSurface target;
    ASSERT_EQ(target.CreateSurface(240, 320), GD_OK);
    const auto blit = [&] {
        EXPECT_EQ(target.FillRect(nullptr, 0x00FF00, 0, nullptr), GD_OK);
        EXPECT_EQ(target.BltFast(0, 0, &source, nullptr, GDBLTFAST_KEYSRC, nullptr), GD_OK);
        return gfx_test::ReadPixels(target);
    };
    const auto at = [](const std::vector<std::uint16_t>& pixels, int x, int y) {
        return pixels[static_cast<std::size_t>(y * 240 + x)];
    };
    EXPECT_EQ(at(blit(), 10, 20), kBlue);

    const RECT dot{10, 20, 11, 21};
    ASSERT_EQ(writer.FillRect(&dot, 0xFF00FF, 0, nullptr), GD_OK);
    std::vector<std::uint16_t> pixels = blit();
    EXPECT_EQ(at(pixels, 10, 20), kGreen);
    EXPECT_EQ(at(pixels, 11, 20), kBlue);

    // Locked through both; one lets go, the other still writes.
    GDBUFFERDESC writerDesc{};
    GDBUFFERDESC sourceDesc{};
    ASSERT_EQ(writer.GetBuffer(&writerDesc), GD_OK);
    ASSERT_EQ(source.GetBuffer(&sourceDesc), GD_OK);
    ASSERT_EQ(writer.ReleaseBuffer(), GD_OK);
    EXPECT_EQ(at(blit(), 30, 40), kBlue);
    *reinterpret_cast<std::uint16_t*>(static_cast<std::uint8_t*>(sourceDesc.pBuffer) +
                                      30 * sourceDesc.lXPitch + 40 * sourceDesc.lYPitch) = 0xF81F;
    EXPECT_EQ(at(blit(), 30, 40), kGreen);
    ASSERT_EQ(source.ReleaseBuffer(), GD_OK);
    pixels = blit();
    EXPECT_EQ(at(pixels, 30, 40), kGreen);
    EXPECT_EQ(at(pixels, 31, 40), kBlue);

    // Keyed on black, the blue buffer is copied whole; the new one after a resume is black.
    ASSERT_EQ(source.SetColorKey(0x000000), GD_OK);
    EXPECT_EQ(at(blit(), 0, 0), kBlue);
    ASSERT_EQ(display.SuspendDisplay(), GD_OK);
    ASSERT_EQ(display.ResumeDisplay(), GD_OK);
    ASSERT_EQ(display.GetBackBuffer(&source), GD_OK);
    ASSERT_EQ(source.SetColorKey(0x000000), GD_OK);
    EXPECT_EQ(blit(), std::vector<std::uint16_t>(240 * 320, kGreen));
}

TEST_F(DeviceTest, DeviceToLogicalIsTheIdentityAndNeedsNoLockAgainstFlips) {
    CGapiDisplay display;
    ASSERT_EQ(display.OpenDisplay(m_window, 0x1000), GD_OK);
    CGapiSurface backBuffer;
    ASSERT_EQ(display.GetBackBuffer(&backBuffer), GD_OK);
    EXPECT_EQ(display.DeviceToLogical(nullptr), GDERR_INVALIDPARAMS);

    std::atomic<bool> stop{false};
    std::atomic<int> flips{0};
    std::thread frameThread([&] {
        while (!stop.load()) {
            backBuffer.FillRect(nullptr, static_cast<DWORD>(flips.load()), 0, nullptr);
            if (display.Flip() == GD_OK) {
                ++flips;
            }
        }
    });
    const POINT points[] = {{0, 0}, {239, 319}, {120, 7}, {65535, 65535}, {-5, 400}};
    for (int round = 0; round < 2000; ++round) {
        for (const POINT& p : points) {
            POINT q = p;
            ASSERT_EQ(display.DeviceToLogical(&q), GD_OK);
            ASSERT_EQ(q.x, p.x);
            ASSERT_EQ(q.y, p.y);
        }
    }
    // Let the frame thread flip a few times before stopping it (bounded).
    const auto deadline = std::chrono::steady_clock::now() + milliseconds(2000);
    while (flips.load() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    stop = true;
    frameThread.join();
    EXPECT_GE(flips.load(), 3);
}

TEST_F(DeviceTest, FaultPlanForcesDisplayResults) {
    using gfx::testing::Operation;
    CGapiDisplay display;
    gfx::testing::ForceNext(Operation::OpenDisplay, GDERR_INCOMPATIBLEDISPLAY);
    EXPECT_EQ(display.OpenDisplay(m_window, 0x1000), GDERR_INCOMPATIBLEDISPLAY);
    CGapiSurface backBuffer;
    EXPECT_EQ(display.GetBackBuffer(&backBuffer), GDERR_DISPLAYNOTOPEN);  // nothing was opened
    ASSERT_EQ(display.OpenDisplay(m_window, 0x1000), GD_OK);
    ASSERT_EQ(display.GetBackBuffer(&backBuffer), GD_OK);

    gfx::testing::ForceNext(Operation::Flip, GDERR_BACKBUFFERLOST);
    EXPECT_EQ(display.Flip(), GDERR_BACKBUFFERLOST);
    EXPECT_EQ(m_host->FrameCount(), 0u);
    EXPECT_EQ(display.Flip(), GD_OK);
    EXPECT_EQ(gfx::testing::CallCount(Operation::Flip), 2);
    EXPECT_EQ(gfx::testing::CallCount(Operation::OpenDisplay), 2);

    gfx::testing::ForceNext(Operation::GetBackBuffer, E_FAIL);
    CGapiSurface untouched;
    EXPECT_EQ(display.GetBackBuffer(&untouched), E_FAIL);
    EXPECT_EQ(untouched.GetWidth(), 0u);
    gfx::testing::ForceNext(Operation::SetDisplayMode, GDERR_NODRIVER);
    EXPECT_EQ(display.SetDisplayMode(1), GDERR_NODRIVER);
    EXPECT_EQ(display.Flip(), GD_OK);  // the forced call changed nothing
}

TEST_F(DeviceTest, KeyListHoldsTheKeysThatAreDown) {
    CGapiInput input;
    _GDKEYLIST keys{};
    keys.dwCount = 7;
    EXPECT_EQ(input.GetKeyList(&keys), GDERR_INPUTNOTOPEN);
    EXPECT_EQ(keys.dwCount, 0u);
    EXPECT_EQ(input.GetKeyList(nullptr), GDERR_INVALIDPARAMS);
    ASSERT_EQ(input.OpenInput(), GD_OK);

    // Keys reach the device when the main thread pumps; poll for them, bounded.
    auto pumpUntil = [](auto condition) {
        const auto deadline = std::chrono::steady_clock::now() + milliseconds(2000);
        MSG message{};
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            }
            std::this_thread::yield();
        }
        return condition();
    };
    auto isDown = [](int key) {
        return (static_cast<USHORT>(GetAsyncKeyState(key)) & 0x8000u) != 0;
    };
    m_host->InjectKey('A', true);
    m_host->InjectKey(VK_LEFT, true);
    ASSERT_TRUE(pumpUntil([&] { return isDown('A') && isDown(VK_LEFT); }));
    ASSERT_EQ(input.GetKeyList(&keys), GD_OK);
    ASSERT_EQ(keys.dwCount, 2u);
    EXPECT_EQ(keys.dwKeys[0], static_cast<DWORD>(VK_LEFT));  // ascending
    EXPECT_EQ(keys.dwKeys[1], static_cast<DWORD>('A'));
    EXPECT_EQ(keys.dwKeys[2], 0u);

    m_host->InjectKey(VK_LEFT, false);
    ASSERT_TRUE(pumpUntil([&] { return !isDown(VK_LEFT); }));
    ASSERT_EQ(input.GetKeyList(&keys), GD_OK);
    ASSERT_EQ(keys.dwCount, 1u);
    EXPECT_EQ(keys.dwKeys[0], static_cast<DWORD>('A'));

    // More keys down than the list holds: the lowest 32.
    for (int key = 'B'; key <= 'Z'; ++key) {
        m_host->InjectKey(static_cast<std::uint32_t>(key), true);
    }
    for (int key = '0'; key <= '9'; ++key) {
        m_host->InjectKey(static_cast<std::uint32_t>(key), true);
    }
    ASSERT_TRUE(pumpUntil([&] { return isDown('Z') && isDown('9'); }));
    ASSERT_EQ(input.GetKeyList(&keys), GD_OK);
    ASSERT_EQ(keys.dwCount, 32u);
    EXPECT_EQ(keys.dwKeys[0], static_cast<DWORD>('0'));
    EXPECT_EQ(keys.dwKeys[31], static_cast<DWORD>('V'));

    gfx::testing::ForceNext(gfx::testing::Operation::GetKeyList, E_FAIL);
    EXPECT_EQ(input.GetKeyList(&keys), E_FAIL);
    EXPECT_EQ(keys.dwCount, 0u);
    ASSERT_EQ(input.CloseInput(), GD_OK);
    EXPECT_EQ(input.GetKeyList(&keys), GDERR_INPUTNOTOPEN);
}

}  // namespace
