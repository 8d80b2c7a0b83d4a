// The application object's lifetime, the date set's load and save, and the hooks that do
// nothing in the chart program.
#include "app/rhythm_app.h"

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

// The frame thread has ended by now (Run returned, or never started one), so no lock.
CRhythmApp::~CRhythmApp() {
    SaveDateSet(Month, Day, Year, Shown);
}

HRESULT CRhythmApp::LoadSettings() {
    // A store that is not a registry file is kept aside now, before the exit's save replaces it.
    KeepUnreadableStore(LoadDateSet(Month, Day, Year, Shown));
    return S_OK;
}

HRESULT CRhythmApp::DrawFrame(CGapiSurface& backBuffer, DWORD /*frameFlags*/) {
    if (ExitPending.load()) {
        RequestQuit();
        return S_OK;
    }
    std::lock_guard<std::mutex> lock(m_chartStateLock);
    const HRESULT rc = DrawChartScreen(backBuffer);
    if (rc < 0) {
        return rc;
    }
    if (EditIndex != -1) {
        DrawDatePicker(backBuffer);
    }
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
