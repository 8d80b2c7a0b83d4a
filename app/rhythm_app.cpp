// The application object's lifetime, the date set's load and save, and the hooks that do
// nothing in the chart program.
#include "app/rhythm_app.h"

#include <atomic>

#include "platform/instance.h"

namespace {

std::atomic<bool> g_saveFailed{false};

}  // namespace

CRhythmApp::CRhythmApp(const APPCONFIG& config) : CFullScreenApp(config) {
    for (int i = 0; i < kEntries; ++i) {
        Day[i] = kDefaultDay;
        Month[i] = kDefaultMonth;
        Year[i] = kDefaultYear;
        Shown[i] = kDefaultShown[i];
    }
    LoadSettings();
    EditIndex = -1;
}

// The frame thread has ended by now (Run returned, or never started one), so no lock. A start
// that only brought the running copy forward saves nothing: the dates are that copy's to save.
CRhythmApp::~CRhythmApp() {
    if (!platform::AnotherCopyRuns()) {
        g_saveFailed = !SaveDateSet(Month, Day, Year, Shown);
    }
}

bool CRhythmApp::SaveFailed() {
    return g_saveFailed.load();
}

HRESULT CRhythmApp::LoadSettings() {
    const StoreStatus status = LoadDateSet(Month, Day, Year, Shown);
    if (!platform::AnotherCopyRuns()) {
        // A store that is not a registry file is kept aside now, before the exit's save
        // replaces it; one that cannot be read at all is said now, not only when the save fails.
        KeepUnreadableStore(status);
    }
    return S_OK;
}

CRhythmApp::FrameInputs CRhythmApp::CurrentInputs() const {
    FrameInputs inputs;
    for (int i = 0; i < kEntries; ++i) {
        inputs.month[i] = Month[i];
        inputs.day[i] = Day[i];
        inputs.year[i] = Year[i];
        inputs.shown[i] = Shown[i];
    }
    inputs.editIndex = EditIndex;
    const RECT* rects[] = {&PanelSrcRect, &MarkerSrcRect, &MinusIconSrcRect, &PlusIconSrcRect,
                           &ExitIconSrcRect};
    for (std::size_t i = 0; i < inputs.sourceRects.size(); ++i) {
        inputs.sourceRects[i] = {rects[i]->left, rects[i]->top, rects[i]->right, rects[i]->bottom};
    }
    return inputs;
}

CRhythmApp::SurfaceStamps CRhythmApp::StampsOf(const CGapiSurface& target) const {
    return {BackgroundSurface.GetChangeStamp(), PickerSurface.GetChangeStamp(),
            IconSurface.GetChangeStamp(),       LargeFont.GetChangeStamp(),
            SmallFont.GetChangeStamp(),         target.GetChangeStamp()};
}

HRESULT CRhythmApp::DrawFrame(CGapiSurface& backBuffer, DWORD /*frameFlags*/) {
    if (ExitPending.load()) {
        RequestQuit();
        return S_OK;
    }
    std::lock_guard<std::mutex> lock(m_chartStateLock);
    FrameInputs inputs = CurrentInputs();
    // The target still holds the frame these inputs give: drawing it again changes nothing,
    // the rectangles stored while drawing included. While no surface anywhere changed, one
    // library-wide stamp says so; after a change elsewhere, the stamps of the surfaces this
    // frame uses do.
    if (m_lastFrameValid && inputs == m_lastFrame) {
        const std::uint64_t library = CGapiSurface::GetLibraryChangeStamp();
        if (&backBuffer == m_lastFrameTarget && library == m_lastLibraryStamp) {
            return S_OK;
        }
        if (StampsOf(backBuffer) == m_lastFrameStamps) {
            m_lastFrameTarget = &backBuffer;
            m_lastLibraryStamp = library;
            return S_OK;
        }
    }
    m_lastFrameValid = false;
    const HRESULT rc = DrawChartScreen(backBuffer);
    if (rc < 0) {
        return rc;
    }
    if (EditIndex != -1) {
        DrawDatePicker(backBuffer);
    }
    m_lastFrame = std::move(inputs);
    m_lastFrameStamps = StampsOf(backBuffer);
    m_lastFrameTarget = &backBuffer;
    m_lastLibraryStamp = CGapiSurface::GetLibraryChangeStamp();
    m_lastFrameValid = true;
    return S_OK;
}

HRESULT CRhythmApp::OnStart() {
    return S_OK;
}

HRESULT CRhythmApp::OnStop() {
    return S_OK;
}

HRESULT CRhythmApp::OnKeyRelease(DWORD, const _GDKEYLIST&) {
    return S_OK;
}

HRESULT CRhythmApp::OnPenUp(LONG, LONG) {
    return S_OK;
}

HRESULT CRhythmApp::OnPenDoubleTap(LONG, LONG) {
    return S_OK;
}

HRESULT CRhythmApp::OnPenMove(LONG, LONG) {
    return S_OK;
}
