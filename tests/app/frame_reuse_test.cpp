// Frames that reuse what the last one drew: after every kind of change, and in the frames that
// were not drawn again, the picture is the one a fresh application object draws from scratch.
// Also the pace: a tap shows at once, and without input the period stays.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/layout.h"
#include "app_fixture.h"
#include "tests/support/wait_until.h"

namespace app_test {
namespace {

using FrameReuseTest = AppTest;
using gfx::testing::CallCount;
using gfx::testing::ForceNext;
using gfx::testing::Operation;
using Clock = std::chrono::steady_clock;

class LoopApp : public TestApp {
  public:
    using CRhythmApp::m_chartStateLock;
    using CRhythmApp::RequestDisplayMode;
    using TestApp::TestApp;
};

struct DateSetCopy {
    LONG month[4], day[4], year[4], shown[4];
    LONG editIndex;
};

template <class App>
DateSetCopy CopyOf(const App& app) {
    DateSetCopy copy{};
    for (int i = 0; i < 4; ++i) {
        copy.month[i] = app.Month[i];
        copy.day[i] = app.Day[i];
        copy.year[i] = app.Year[i];
        copy.shown[i] = app.Shown[i];
    }
    copy.editIndex = app.EditIndex;
    return copy;
}

std::vector<WORD> PixelsOf(CGapiSurface& surface) {
    GDBUFFERDESC d{};
    if (surface.GetBuffer(&d) < 0) {
        ADD_FAILURE() << "GetBuffer failed";
        return {};
    }
    std::vector<WORD> pixels(240 * 320);
    for (int y = 0; y < 320; ++y) {
        std::memcpy(pixels.data() + y * 240,
                    static_cast<const std::uint8_t*>(d.pBuffer) + std::int64_t{y} * d.lYPitch,
                    240 * sizeof(WORD));
    }
    surface.ReleaseBuffer();
    return pixels;
}

// The frame a new application object draws for the date set, on a new surface.
std::vector<WORD> FromScratch(const DateSetCopy& state) {
    TestApp fresh(ProgramConfig());
    CGapiDisplay display;
    fresh.LoadAssets(display, ProgramConfig().hInstance);
    for (int i = 0; i < 4; ++i) {
        fresh.SetEntry(i, state.day[i], state.month[i], state.year[i]);
        fresh.Shown[i] = state.shown[i];
    }
    fresh.EditIndex = state.editIndex;
    CGapiSurface surface;
    surface.CreateSurface(240, 320);
    EXPECT_EQ(fresh.DrawFrame(surface, 0), S_OK);
    return PixelsOf(surface);
}

std::vector<WORD> PixelsOf(const host::Frame& frame) {
    return std::vector<WORD>(frame.pixels.begin(), frame.pixels.end());
}

// Pixels that differ (all of them when the sizes do).
std::size_t Differing(const std::vector<WORD>& a, const std::vector<WORD>& b) {
    if (a.size() != b.size()) {
        return std::max(a.size(), b.size());
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        count += a[i] != b[i] ? 1 : 0;
    }
    return count;
}

int Passes() {
    return CallCount(Operation::Flip);
}

bool WaitForPasses(int count) {
    const int target = Passes() + count;
    return test_support::WaitUntil([target] { return Passes() >= target; });
}

struct Step {
    const char* name;
    std::function<void(host::ScriptedHost&, LoopApp&)> act;
    bool changesPicture;
};

void Tap(host::ScriptedHost& host, int x, int y) {
    host.InjectTap(x, y);
}

TEST_F(FrameReuseTest, EveryFrameOfARunIsTheOneDrawnFromScratch) {
    const SYSTEMTIME leapDay{2024, 2, 4, 29, 12, 0, 0, 0};
    platform::testing::FixLocalTime(&leapDay);
    // Rows as each step leaves them: master alone first (strips 255, 270, 285), then all
    // three (85, 185, 285), then slave 1 and 2 (strips 0, 142, 284).
    const Step steps[] = {
        {"first frame", [](host::ScriptedHost&, LoopApp&) {}, true},
        {"chart day 13", [](host::ScriptedHost& h, LoopApp&) { Tap(h, 100, 100); }, true},
        {"slave 1 on", [](host::ScriptedHost& h, LoopApp&) { Tap(h, 10, 277); }, true},
        {"slave 2 on", [](host::ScriptedHost& h, LoopApp&) { Tap(h, 10, 292); }, true},
        {"a tap on nothing", [](host::ScriptedHost& h, LoopApp&) { Tap(h, 5, 50); }, false},
        {"a key the chart has no use for",
         [](host::ScriptedHost& h, LoopApp&) {
             h.InjectKey(0x70, true);
             h.InjectKey(0x70, false);
         },
         false},
        {"picker for the chart date", [](host::ScriptedHost& h, LoopApp&) { Tap(h, 100, 310); },
         true},
        {"June, 30 days", [](host::ScriptedHost& h, LoopApp&) { Tap(h, 28, 50); }, true},
        {"May, 31 days", [](host::ScriptedHost& h, LoopApp&) { Tap(h, 28, 50); }, true},
        {"April", [](host::ScriptedHost& h, LoopApp&) { Tap(h, 28, 50); }, true},
        {"March", [](host::ScriptedHost& h, LoopApp&) { Tap(h, 28, 50); }, true},
        {"February 1975, 28 days", [](host::ScriptedHost& h, LoopApp&) { Tap(h, 28, 50); }, true},
        {"February 1976, 29 days", [](host::ScriptedHost& h, LoopApp&) { Tap(h, 210, 50); }, true},
        {"a day cell", [](host::ScriptedHost& h, LoopApp&) { Tap(h, 90, 160); }, true},
        {"display mode set again (assets reloaded, new back buffer)",
         [](host::ScriptedHost&, LoopApp& app) { app.RequestDisplayMode(1); }, false},
        {"NOW", [](host::ScriptedHost& h, LoopApp&) { Tap(h, 40, 250); }, true},
        {"OK closes the picker", [](host::ScriptedHost& h, LoopApp&) { Tap(h, 190, 250); }, true},
        {"master off", [](host::ScriptedHost& h, LoopApp&) { Tap(h, 10, 92); }, true},
    };
    std::vector<std::string> failures;
    {
        LoopApp app(ProgramConfig());
        std::thread driver([&] {
            std::vector<WORD> previous;
            for (const Step& step : steps) {
                const std::uint64_t presentedBefore = Host().FrameCount();
                step.act(Host(), app);
                if (!WaitForPasses(3)) {
                    failures.push_back(std::string(step.name) + ": no frames");
                    break;
                }
                DateSetCopy state;
                {
                    std::lock_guard<std::mutex> lock(app.m_chartStateLock);
                    state = CopyOf(app);
                }
                const std::optional<host::Frame> shown = Host().LastFrame();
                const std::size_t differing =
                    shown ? Differing(PixelsOf(*shown), FromScratch(state)) : 240 * 320;
                if (differing != 0) {
                    failures.push_back(std::string(step.name) + ": " + std::to_string(differing) +
                                       " pixels differ from scratch");
                }
                const bool changed = shown && PixelsOf(*shown) != previous;
                if (changed != step.changesPicture) {
                    failures.push_back(std::string(step.name) + ": picture changed " +
                                       (changed ? "" : "not ") + "as not expected");
                }
                // The passes that followed found nothing new: not presented again.
                const std::uint64_t presented = Host().FrameCount() - presentedBefore;
                if (presented > 1 && step.changesPicture) {
                    failures.push_back(std::string(step.name) + ": presented " +
                                       std::to_string(presented) + " times");
                }
                if (shown) {
                    previous = PixelsOf(*shown);
                }
            }
            Host().InjectTap(10, 310);  // the exit icon
        });
        EXPECT_EQ(app.Run(), S_OK);
        driver.join();
    }
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
}

// Off the frame loop: whatever else wrote the surface, a failed frame, another surface each
// time, images loaded again. A frame that is not drawn again must leave the last one standing.
TEST_F(FrameReuseTest, OnSurfacesAFrameIsRedrawnWhenAnythingItWasDrawnFromChanged) {
    auto app = LoadedApp();
    CGapiSurface other;
    ASSERT_EQ(other.CreateSurface(240, 320), GD_OK);
    const auto expectFromScratch = [&](CGapiSurface& surface, const char* what) {
        EXPECT_EQ(Differing(PixelsOf(surface), FromScratch(CopyOf(*app))), 0u) << what;
    };
    // Drawn, then drawn again without a change: no pixel access, the stamp stays.
    ASSERT_EQ(Draw(*app), S_OK);
    gfx::testing::ClearFaults();
    const std::uint64_t stamp = m_screen.GetChangeStamp();
    ASSERT_EQ(Draw(*app), S_OK);
    EXPECT_EQ(CallCount(Operation::GetBuffer), 0) << "an unchanged frame is not drawn";
    EXPECT_EQ(m_screen.GetChangeStamp(), stamp);
    expectFromScratch(m_screen, "unchanged");

    struct Change {
        const char* name;
        std::function<void()> change;
    };
    const Change changes[] = {
        {"February 1975", [&] { app->SetEntry(0, 3, 2, 1975); }},
        {"February 2004", [&] { app->SetEntry(0, 29, 2, 2004); }},
        {"a 30-day month", [&] { app->SetEntry(0, 31, 4, 1990); }},
        {"a 31-day month", [&] { app->SetEntry(0, 31, 12, 1990); }},
        {"a birth date", [&] { app->SetEntry(2, 1, 1, 2000); }},
        {"all shown", [&] { app->Shown[2] = app->Shown[3] = 1; }},
        {"picker open", [&] { app->EditIndex = 3; }},
        {"picker on another entry", [&] { app->EditIndex = 1; }},
        {"picker closed", [&] { app->EditIndex = -1; }},
        {"the surface written by someone else",
         [&] { m_screen.FillRect(nullptr, 0x123456, 0, nullptr); }},
        {"images loaded again",
         [&] {
             CGapiDisplay display;
             app->LoadAssets(display, ProgramConfig().hInstance);
         }},
    };
    for (const Change& c : changes) {
        c.change();
        ASSERT_EQ(Draw(*app), S_OK) << c.name;
        expectFromScratch(m_screen, c.name);
    }

    // Two surfaces in turn, as a double-buffered display hands them out: each is drawn for the
    // state of its own frame, not left with the one two frames back.
    ASSERT_EQ(app->DrawFrame(other, 0), S_OK);
    app->SetEntry(0, 5, 8, 1999);
    ASSERT_EQ(Draw(*app), S_OK);
    ASSERT_EQ(app->DrawFrame(other, 0), S_OK);
    expectFromScratch(other, "the other surface");
    ASSERT_EQ(Draw(*app), S_OK);
    expectFromScratch(m_screen, "back to the first surface");

    // A failed frame leaves a half-drawn surface; the next one draws it in full.
    app->SetEntry(0, 6, 8, 1999);
    ForceNext(Operation::GetBuffer, E_FAIL);
    EXPECT_EQ(Draw(*app), E_FAIL);
    ASSERT_EQ(Draw(*app), S_OK);
    expectFromScratch(m_screen, "after a failed frame");
    // And one that failed with nothing changed since the last good frame.
    ASSERT_EQ(Draw(*app), S_OK);
    m_screen.FillRect(nullptr, 0, 0, nullptr);  // a write the app did not make
    ForceNext(Operation::GetBuffer, E_FAIL);
    EXPECT_EQ(Draw(*app), E_FAIL);
    ASSERT_EQ(Draw(*app), S_OK);
    expectFromScratch(m_screen, "after a failed unchanged frame");
}

// Each chart's curves are kept between frames and written again while their start days, rows
// and the buffer's shape hold: every chart day of a month in turn (start days that wrap round
// their period on the way), the next month, a chart toggled away and back (other rows), and a
// narrower surface (other offsets) all match a fresh object.
TEST_F(FrameReuseTest, KeptCurvesMatchAFreshObjectForEveryChartDayAndLayout) {
    auto app = LoadedApp();
    app->SetEntry(1, 26, 7, 1975);
    app->SetEntry(2, 14, 3, 1979);
    app->SetEntry(3, 2, 11, 1981);
    app->Shown[1] = app->Shown[2] = app->Shown[3] = 1;
    for (const LONG month : {7, 8}) {
        for (LONG day = 1; day <= 31; ++day) {
            app->SetEntry(0, day, month, 1990);
            ASSERT_EQ(Draw(*app), S_OK);
            EXPECT_EQ(Differing(PixelsOf(m_screen), FromScratch(CopyOf(*app))), 0u)
                << day << "/" << month;
        }
    }
    app->Shown[2] = 0;
    ASSERT_EQ(Draw(*app), S_OK);
    EXPECT_EQ(Differing(PixelsOf(m_screen), FromScratch(CopyOf(*app))), 0u) << "slave 1 off";
    app->Shown[2] = 1;
    ASSERT_EQ(Draw(*app), S_OK);
    EXPECT_EQ(Differing(PixelsOf(m_screen), FromScratch(CopyOf(*app))), 0u) << "slave 1 on";

    const auto narrow = [](TestApp& drawer) {
        CGapiSurface surface;
        EXPECT_EQ(surface.CreateSurface(100, 320), GD_OK);
        EXPECT_EQ(drawer.DrawFrame(surface, 0), S_OK);
        GDBUFFERDESC d{};
        std::vector<WORD> pixels;
        if (surface.GetBuffer(&d) >= 0) {
            for (int y = 0; y < 320; ++y) {
                const auto* row =
                    static_cast<const std::uint8_t*>(d.pBuffer) + std::int64_t{y} * d.lYPitch;
                for (int x = 0; x < 100; ++x) {
                    WORD word;
                    std::memcpy(&word, row + x * d.lXPitch, sizeof word);
                    pixels.push_back(word);
                }
            }
            surface.ReleaseBuffer();
        }
        return pixels;
    };
    auto fresh = LoadedApp();
    for (int i = 0; i < 4; ++i) {
        fresh->SetEntry(i, app->Day[i], app->Month[i], app->Year[i]);
        fresh->Shown[i] = app->Shown[i];
    }
    const std::vector<WORD> expected = narrow(*fresh);
    EXPECT_EQ(Differing(narrow(*app), expected), 0u) << "a narrower surface";
}

// At 5 frames a second: a tap's frame is on screen long before the next tick would have come;
// without input the passes keep their 200 ms period. Margins are wide: this compares with the
// period, it does not time the machine.
TEST_F(FrameReuseTest, ATapShowsAtOnceAndWithoutInputThePeriodStays) {
    constexpr auto kPeriod = std::chrono::milliseconds(200);
    std::vector<Clock::duration> tapDelays;
    Clock::duration idleSpan{};
    int idlePasses = 0;
    {
        LoopApp app(ProgramConfig(5));
        std::thread driver([&] {
            if (!WaitForPasses(1)) {
                return;
            }
            for (int i = 0; i < 3; ++i) {
                // Right after a pass: the next tick is almost a whole period away.
                if (!WaitForPasses(1)) {
                    return;
                }
                const std::uint64_t shown = Host().FrameCount();
                const Clock::time_point tapped = Clock::now();
                Host().InjectTap(10, 277);  // slave 1's toggle: a new picture
                if (!Host().WaitForFrameCount(shown + 1, std::chrono::seconds(2))) {
                    return;
                }
                tapDelays.push_back(Clock::now() - tapped);
            }
            // No input: count the passes over a while.
            WaitForPasses(1);
            const int first = Passes();
            const Clock::time_point start = Clock::now();
            WaitForPasses(4);
            idleSpan = Clock::now() - start;
            idlePasses = Passes() - first;
            Host().InjectTap(10, 310);
        });
        EXPECT_EQ(app.Run(), S_OK);
        driver.join();
    }
    ASSERT_EQ(tapDelays.size(), 3u);
    for (const Clock::duration delay : tapDelays) {
        EXPECT_LT(delay, kPeriod / 2) << "a tap waited for the next tick";
    }
    ASSERT_GE(idlePasses, 4);
    // Four periods would be 800 ms; passes without input come no faster than the period.
    EXPECT_GE(idleSpan, (kPeriod * 4) * 3 / 4);
    EXPECT_LT(idleSpan, kPeriod * 4 * 3);
}

}  // namespace
}  // namespace app_test
