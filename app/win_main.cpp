// The program's entry point: one chart application on the stack, run once. The exit code is 1
// when the run failed (its error was shown) or its dates could not be saved, else 0; a second
// start that raised the running copy has not failed.
#include "app/rhythm_app.h"
#include "platform/coredll.h"

int WinMain(HINSTANCE instance, HINSTANCE /*previousInstance*/, LPWSTR /*commandLine*/,
            int /*showCommand*/) {
    APPCONFIG config{};
    config.hInstance = instance;
    config.pszTitle = L"Wavecycle";
    config.dwFrameRate = 5;
    config.dwOpenFlags = GDOPEN_FULLSCREEN;
    config.dwDisplayMode = GDDISPLAYMODE_PORTRAIT;
    config.nIconId = 101;
    HRESULT result;
    {
        CRhythmApp app(config);
        result = app.Run();
    }  // saved here
    return result < 0 || CRhythmApp::SaveFailed() ? 1 : 0;
}
