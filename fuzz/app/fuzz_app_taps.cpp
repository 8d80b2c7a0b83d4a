// Random date sets and random taps through OnPenDown and DrawFrame on an off-screen surface:
// no crash, no sanitizer report, EditIndex always -1 to 3, and a month that starts in 1 to 12
// stays there whatever is tapped.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/rhythm_app.h"
#include "platform/resources.h"

namespace {

class FuzzApp : public CRhythmApp {
  public:
    explicit FuzzApp(const APPCONFIG& config) : CRhythmApp(config) {}
    using CRhythmApp::Day;
    using CRhythmApp::DayCellRect;
    using CRhythmApp::EditIndex;
    using CRhythmApp::ExitPending;
    using CRhythmApp::Month;
    using CRhythmApp::Shown;
    using CRhythmApp::Year;
};

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool Empty() const { return m_offset >= m_size; }
    template <typename T>
    T Take() {
        T value{};
        const std::size_t n = std::min(sizeof value, m_size - std::min(m_offset, m_size));
        std::memcpy(&value, m_data + m_offset, n);
        m_offset += sizeof value;
        return value;
    }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
};

// Near the screen most of the time, so that taps hit the controls; anything now and then.
LONG Coordinate(Input& in, LONG range) {
    const auto raw = in.Take<std::int32_t>();
    return (raw & 0x3) == 0 ? raw
                            : static_cast<LONG>((static_cast<std::uint32_t>(raw) >> 2) %
                                                static_cast<std::uint32_t>(range + 40)) -
                                  20;
}

LONG DateValue(Input& in) {
    const auto raw = in.Take<std::int32_t>();
    return (raw & 0x7) == 0 ? raw : (raw >> 3) % 40;  // mostly small, sometimes anything
}

struct Fixture {
    Fixture() {
        std::string store = (std::filesystem::temp_directory_path() / "wavecycle-fuzz-XXXXXX");
        if (mkdtemp(store.data()) == nullptr) {
            std::abort();
        }
        setenv("XDG_CONFIG_HOME", store.c_str(), 1);
        config.hInstance = InstanceFromResourceTable(&kProgramResources);
        config.pszTitle = L"Wavecycle";
        config.dwFrameRate = 5;
        screen.CreateSurface(240, 320);
        app = std::make_unique<FuzzApp>(config);
        app->LoadAssets(display, config.hInstance);
    }
    APPCONFIG config{};
    CGapiDisplay display;
    CGapiSurface screen;
    std::unique_ptr<FuzzApp> app;  // decoding the images once keeps the runs fast
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;
    Input in(data, size);
    FuzzApp& app = *fixture.app;
    // Every input starts from a closed picker with no day cells stored.
    app.EditIndex = -1;
    std::memset(app.DayCellRect, 0, sizeof app.DayCellRect);
    bool monthValid[4];
    for (int i = 0; i < 4; ++i) {
        app.Day[i] = DateValue(in);
        app.Month[i] = DateValue(in);
        app.Year[i] = in.Take<std::int32_t>();
        app.Shown[i] = DateValue(in) % 3;
        monthValid[i] = app.Month[i] >= 1 && app.Month[i] <= 12;
    }
    app.DrawFrame(fixture.screen, 0);
    while (!in.Empty()) {
        const LONG x = Coordinate(in, 240);
        const LONG y = Coordinate(in, 320);
        if (x >= 0 && x < 20 && y >= 300) {
            continue;  // keep going past the exit icon
        }
        app.OnPenDown(x, y);
        app.DrawFrame(fixture.screen, 0);
        if (app.EditIndex < -1 || app.EditIndex > 3) {
            std::abort();
        }
        for (int i = 0; i < 4; ++i) {
            if (monthValid[i] && (app.Month[i] < 1 || app.Month[i] > 12)) {
                std::abort();
            }
        }
    }
    return 0;
}
