// The application object: first start, the fixed rectangles, the exit-pending state and the
// date set saved at destruction.
#include <cstring>

#include "app_fixture.h"

namespace app_test {
namespace {

// Means a rectangle never set, with all four edges zero, not one without area: {5, 5, 5, 5} does
// not count as empty.
bool Empty(const RECT& r) {
    return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

using AppObjectTest = AppTest;

// The object lives in an inner block because its destructor writes the store: inside the block the
// file must not exist yet, after it the saved text is compared.
TEST_F(AppObjectTest, FirstStartWithAnEmptyStore) {
    {
        auto app = LoadedApp();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(app->Day[i], 26);
            EXPECT_EQ(app->Month[i], 7);
            EXPECT_EQ(app->Year[i], 1975);
        }
        EXPECT_EQ(app->Shown[0], 1);
        EXPECT_EQ(app->Shown[1], 1);
        EXPECT_EQ(app->Shown[2], 0);
        EXPECT_EQ(app->Shown[3], 0);
        EXPECT_EQ(app->EditIndex, -1);
        EXPECT_FALSE(app->ExitPending.load());
        // Drawing fills these three sets of rectangles, so an object that has loaded its images
        // but drawn no frame still has them at zero.
        for (const RECT& r : app->DateRowRect) {
            EXPECT_TRUE(Empty(r));
        }
        for (const RECT& r : app->ToggleRect) {
            EXPECT_TRUE(Empty(r));
        }
        for (const RECT& r : app->DayCellRect) {
            EXPECT_TRUE(Empty(r));
        }
        EXPECT_FALSE(std::filesystem::exists(StoreFile())) << "nothing is written before exit";
    }
    // Compares the whole text, so an extra value or a changed order fails as well.
    EXPECT_EQ(
        ReadStore(),
        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n"
        "\"Day_0\"=\"26/7/1975\"\n\"disp_0\"=\"1\"\n\"Day_1\"=\"26/7/1975\"\n\"disp_1\"=\"1\"\n"
        "\"Day_2\"=\"26/7/1975\"\n\"disp_2\"=\"0\"\n\"Day_3\"=\"26/7/1975\"\n\"disp_3\"=\"0\"\n");
}

TEST_F(AppObjectTest, StoredValuesLoadAndTheSwitchOfTheChartDateIsSavedAsLoaded) {
    WriteStore("\"Day_1\"=\"3/4/1980\"\n\"disp_0\"=\"7\"\n\"disp_2\"=\"1\"\n");
    {
        // The default argument would delete the file just written.
        auto app = LoadedApp(Store::AsItIs);
        EXPECT_EQ(app->Day[1], 3);
        EXPECT_EQ(app->Month[1], 4);
        EXPECT_EQ(app->Year[1], 1980);
        EXPECT_EQ(app->Shown[2], 1);
        // A switch stored as 7 is kept as it stands, not reduced to 1, both here and in the text
        // saved when the block ends.
        EXPECT_EQ(app->Shown[0], 7);
        EXPECT_EQ(app->EditIndex, -1);
    }
    EXPECT_NE(ReadStore().find("\"disp_0\"=\"7\"\n"), std::string::npos);
}

TEST_F(AppObjectTest, LoadAssetsSetsEveryFixedRectangleAlsoTheSecondTime) {
    auto app = LoadedApp();
    // `actual` refers to the object's own member, so the second pass reads what the reload wrote
    // and not a copy of the first values.
    const struct {
        const char* name;
        const RECT& actual;
        RECT expected;
    } table[] = {
        {"PanelSrcRect", app->PanelSrcRect, {0, 0, 219, 240}},
        {"MarkerSrcRect", app->MarkerSrcRect, {219, 0, 244, 14}},
        {"MinusIconSrcRect", app->MinusIconSrcRect, {0, 0, 11, 11}},
        {"PlusIconSrcRect", app->PlusIconSrcRect, {11, 0, 22, 11}},
        {"ExitIconSrcRect", app->ExitIconSrcRect, {22, 0, 33, 11}},
        {"MonthPrevRect", app->MonthPrevRect, {22, 43, 34, 58}},
        {"MonthNextRect", app->MonthNextRect, {135, 43, 147, 58}},
        {"YearPrevRect", app->YearPrevRect, {150, 43, 162, 58}},
        {"YearNextRect", app->YearNextRect, {206, 43, 218, 58}},
        {"OkButtonRect", app->OkButtonRect, {172, 239, 221, 262}},
        {"NowButtonRect", app->NowButtonRect, {20, 239, 67, 262}},
        {"ExitIconRect", app->ExitIconRect, {0, 300, 20, 320}},
    };
    CGapiDisplay display;
    // Pass 0 checks the load made by LoadedApp, pass 1 the reload that ended pass 0. Of the reload
    // that ends pass 1 only the result code is checked.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& row : table) {
            EXPECT_TRUE(Same(row.actual, row.expected)) << row.name << " pass " << pass;
        }
        EXPECT_EQ(app->SmallFont.GetHeight(), 15u);
        EXPECT_EQ(app->LargeFont.GetHeight(), 19u);
        EXPECT_EQ(app->LoadAssets(display, ProgramConfig().hInstance), S_OK);
    }
    // A missing image is not reported.
    static const ResourceTable kNoResources{nullptr, 0};
    EXPECT_EQ(app->LoadAssets(display, InstanceFromResourceTable(&kNoResources)), S_OK);
}

TEST_F(AppObjectTest, AfterTheExitTapEveryFrameRequestsQuitAndDrawsNothing) {
    auto app = LoadedApp();
    ASSERT_EQ(Draw(*app), S_OK);
    // A copy, taken once a frame has stored the rectangles, so that a later change to the member
    // shows in the last comparison.
    const RECT before = app->DateRowRect[1];
    app->OnPenDown(10, 310);
    ASSERT_TRUE(app->ExitPending.load());
    // A separate surface, because m_screen already holds the pixels of the first frame.
    CGapiSurface blank;
    ASSERT_EQ(blank.CreateSurface(240, 320), GD_OK);
    for (int frame = 0; frame < 2; ++frame) {
        // Cleared before each frame, so a set flag can only come from the DrawFrame call that
        // follows.
        app->m_bQuit = 0;
        EXPECT_EQ(app->DrawFrame(blank, 0), S_OK);
        EXPECT_EQ(app->m_bQuit.load(), 1) << frame;
    }
    // Samples a grid of 46 rows by 48 columns; the first pixel that is not zero ends the test.
    for (int y = 0; y < 320; y += 7) {
        for (int x = 0; x < 240; x += 5) {
            ASSERT_EQ(PixelAt(blank, x, y), 0) << x << "," << y;
        }
    }
    // Taps after it change nothing, wherever they fall.
    for (POINT p : {POINT{100, 262}, POINT{10, 262}, POINT{100, 100}, POINT{100, 310}}) {
        app->OnPenDown(p.x, p.y);
    }
    EXPECT_EQ(app->EditIndex, -1);
    EXPECT_EQ(app->Day[0], 26);
    EXPECT_EQ(app->Shown[1], 1);
    EXPECT_TRUE(Same(app->DateRowRect[1], before));
}

TEST_F(AppObjectTest, ExitWhileThePickerIsOpenKeepsItsEdits) {
    {
        auto app = LoadedApp();
        ASSERT_EQ(Draw(*app), S_OK);
        // A tap is matched against rectangles stored by the frame before it, hence the draw above
        // and the one after each tap.
        TapAndDraw(*app, 100, 277);  // slave 1's row
        ASSERT_EQ(app->EditIndex, 2);
        // Falls in MonthPrevRect, which spans 22 to 34 across and 43 to 58 down.
        TapAndDraw(*app, 28, 50);   // month back: June
        // Columns and rows count from 0, seven days to a row: 1 * 7 + 1 + 1 = 9.
        TapAndDraw(*app, 60, 130);  // June 1975 starts on a Sunday: day 9 at col 1, row 1
        app->OnPenDown(10, 310);
        EXPECT_TRUE(app->ExitPending.load());
        EXPECT_EQ(app->EditIndex, 2) << "the picker is not closed, only left";
    }
    // OK was never tapped, so the picked date has to be in the entry itself by the time the
    // destructor saves it.
    EXPECT_NE(ReadStore().find("\"Day_2\"=\"9/6/1975\"\n"), std::string::npos) << ReadStore();
}

}  // namespace
}  // namespace app_test
