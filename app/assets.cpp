// LoadAssets: the five images and the fixed rectangles. Results are not inspected: a missing
// image leaves its member empty and the frame draws without it.
#include "app/layout.h"
#include "app/rhythm_app.h"

namespace {

void LoadImage(CGapiSurface& surface, HINSTANCE instance, DWORD id) {
    surface.CreateSurface(instance, id, layout::kImageType);
    surface.SetColorKey(layout::kColorKey);
}

}  // namespace

HRESULT CRhythmApp::LoadAssets(CGapiDisplay& /*display*/, HINSTANCE instance) {
    // A reload after a display-mode change runs on the frame thread while taps read the
    // rectangles on the main thread.
    std::lock_guard<std::mutex> lock(m_chartStateLock);
    m_lastFrameValid = false;
    LoadImage(BackgroundSurface, instance, layout::kBackgroundImage);
    LoadImage(PickerSurface, instance, layout::kPickerImage);
    LoadImage(IconSurface, instance, layout::kIconImage);
    LoadImage(LargeFont, instance, layout::kLargeFontImage);
    LargeFont.CreateFont(0, nullptr);
    LoadImage(SmallFont, instance, layout::kSmallFontImage);
    SmallFont.CreateFont(0, nullptr);

    PanelSrcRect = layout::kPanelSrc;
    MarkerSrcRect = layout::kMarkerSrc;
    MinusIconSrcRect = layout::kMinusIconSrc;
    PlusIconSrcRect = layout::kPlusIconSrc;
    ExitIconSrcRect = layout::kExitIconSrc;
    MonthPrevRect = layout::kMonthPrev;
    MonthNextRect = layout::kMonthNext;
    YearPrevRect = layout::kYearPrev;
    YearNextRect = layout::kYearNext;
    OkButtonRect = layout::kOkButton;
    NowButtonRect = layout::kNowButton;
    ExitIconRect = layout::kExitIcon;
    return S_OK;
}
