// Renders screens of the chart program with its own drawing code and images, off-screen, as
// PNGs at twice their size: the first screen, all three persons shown, and the open picker.
//   wavecycle_screens OUTPUT_FOLDER
// The date set is fixed here; the user's store is never read or written.
#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/rhythm_app.h"
#include "platform/host/host.h"
#include "platform/resources.h"

namespace {

constexpr int kScale = 2;

// The chart application with its date set open to this program.
class ScreenApp : public CRhythmApp {
  public:
    explicit ScreenApp(const APPCONFIG& config) : CRhythmApp(config) {}
    using CRhythmApp::Day;
    using CRhythmApp::EditIndex;
    using CRhythmApp::Month;
    using CRhythmApp::Shown;
    using CRhythmApp::Year;
};

bool WritePng(CGapiSurface& surface, const std::string& path) {
    GDBUFFERDESC d{};
    if (surface.GetBuffer(&d) < 0) {
        return false;
    }
    const int width = static_cast<int>(d.dwWidth) * kScale;
    const int height = static_cast<int>(d.dwHeight) * kScale;
    std::vector<png_byte> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto* p = static_cast<const std::uint8_t*>(d.pBuffer) +
                            std::int64_t{x / kScale} * d.lXPitch +
                            std::int64_t{y / kScale} * d.lYPitch;
            const host::Rgb888 c = host::WidenRgb565(static_cast<std::uint16_t>(p[0] | p[1] << 8));
            png_byte* out = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            out[0] = c.r;
            out[1] = c.g;
            out[2] = c.b;
        }
    }
    surface.ReleaseBuffer();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::error_code error;
    std::filesystem::create_directories(out, error);
    // A private, empty store: the application object loads and saves its date set.
    std::string store = (std::filesystem::temp_directory_path() / "wavecycle-screens-XXXXXX");
    if (mkdtemp(store.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    setenv("XDG_CONFIG_HOME", store.c_str(), 1);

    bool ok = true;
    {
        APPCONFIG config{};
        config.hInstance = InstanceFromResourceTable(&kProgramResources);
        config.pszTitle = L"Wavecycle";
        config.dwFrameRate = 5;
        ScreenApp app(config);
        CGapiDisplay display;
        app.LoadAssets(display, config.hInstance);
        CGapiSurface screen;
        screen.CreateSurface(240, 320);

        auto shot = [&](const char* name) {
            ok = app.DrawFrame(screen, 0) >= 0 && WritePng(screen, (out / name).string()) && ok;
        };
        shot("first-screen.png");

        const LONG births[3][3] = {{14, 3, 1979}, {2, 11, 1981}, {21, 6, 1990}};
        for (int p = 1; p <= 3; ++p) {
            app.Day[p] = births[p - 1][0];
            app.Month[p] = births[p - 1][1];
            app.Year[p] = births[p - 1][2];
            app.Shown[p] = 1;
        }
        app.Day[0] = 9, app.Month[0] = 12, app.Year[0] = 2026;
        shot("all-shown.png");
        app.Shown[3] = 0;
        app.EditIndex = 2;
        shot("date-picker.png");
    }
    std::filesystem::remove_all(store, error);
    if (!ok) {
        std::fprintf(stderr, "could not render the screens into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
