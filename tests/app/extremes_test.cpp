// Any 32-bit value a hand-edited store can hold, drawn and tapped: nothing overflows and no
// pixel lands outside the buffer (the sanitizer builds check that), and the layout's guards
// hold for a font that failed to load.
#include <climits>
#include <cstdlib>

#include "app_fixture.h"

namespace app_test {
namespace {

using ExtremesTest = AppTest;

constexpr LONG kExtremes[] = {INT_MIN, INT_MIN + 1, -1, 0, 1, 12, 13, 20, 31, INT_MAX - 1, INT_MAX};

TEST_F(ExtremesTest, EveryEntryAtEveryExtremeDrawsAndTaps) {
    auto app = LoadedApp();
    for (int entry = 0; entry < 4; ++entry) {
        for (LONG value : kExtremes) {
            app->SetEntry(entry, value, value, value);
            app->SetEntry((entry + 1) % 4, INT_MAX - std::abs(value % 7), value, -(value / 2));
            for (int p = 1; p <= 3; ++p) {
                app->Shown[p] = 1;
            }
            for (LONG edit = -1; edit <= 3; ++edit) {
                app->EditIndex = edit;
                ASSERT_EQ(Draw(*app), S_OK);
            }
            for (LONG y = -10; y < 340; y += 23) {
                for (LONG x = -10; x < 250; x += 29) {
                    if (x >= 0 && x < 20 && y >= 300 && y < 320) {
                        continue;  // the exit icon would end the test's taps
                    }
                    TapAndDraw(*app, x, y);
                    ASSERT_GE(app->EditIndex, -1);
                    ASSERT_LE(app->EditIndex, 3);
                }
            }
        }
    }
    app->OnPenDown(INT_MIN, INT_MIN);
    app->OnPenDown(INT_MAX, INT_MAX);
    app->OnPenDown(INT_MAX, 0);
    app->OnPenDown(INT_MIN, 100);
}

TEST_F(ExtremesTest, AFontThatFailedToLoadLeavesOnlyTheStrips) {
    auto app = LoadedApp();
    gfx::testing::ForceNext(gfx::testing::Operation::CreateSurface, E_FAIL, 5);
    CGapiDisplay display;
    ASSERT_EQ(app->LoadAssets(display, ProgramConfig().hInstance), S_OK);
    ASSERT_EQ(app->SmallFont.GetHeight(), 0u);
    app->Shown[2] = app->Shown[3] = 1;
    gfx::testing::ClearFaults();
    EXPECT_EQ(Draw(*app), S_OK);
    EXPECT_EQ(gfx::testing::CallCount(gfx::testing::Operation::GetBuffer), 0) << "no charts";
    app->EditIndex = 1;
    EXPECT_EQ(Draw(*app), S_OK);
}

}  // namespace
}  // namespace app_test
