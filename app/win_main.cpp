// The program's entry point: one chart application on the stack, run once. The exit code is 0
// whatever the run returned.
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
    CRhythmApp app(config);
    app.Run();
    return 0;
}
