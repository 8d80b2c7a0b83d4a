// The chart program on off-screen surfaces and on the scripted host: a private settings store
// per test, the real images, and a subclass that opens the members to the tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "app/rhythm_app.h"
#include "gfx/testing.h"
#include "platform/host/scripted/scripted_host.h"
#include "platform/resources.h"
#include "platform/testing.h"

namespace app_test {

class TestApp : public CRhythmApp {
  public:
    explicit TestApp(const APPCONFIG& config) : CRhythmApp(config) {}

    using CRhythmApp::DateRowRect;
    using CRhythmApp::Day;
    using CRhythmApp::DayCellRect;
    using CRhythmApp::EditIndex;
    using CRhythmApp::ExitIconRect;
    using CRhythmApp::ExitIconSrcRect;
    using CRhythmApp::ExitPending;
    using CRhythmApp::IconSurface;
    using CRhythmApp::LargeFont;
    using CRhythmApp::m_bQuit;
    using CRhythmApp::MarkerSrcRect;
    using CRhythmApp::MinusIconSrcRect;
    using CRhythmApp::Month;
    using CRhythmApp::MonthNextRect;
    using CRhythmApp::MonthPrevRect;
    using CRhythmApp::NowButtonRect;
    using CRhythmApp::OkButtonRect;
    using CRhythmApp::PanelSrcRect;
    using CRhythmApp::PickerSurface;
    using CRhythmApp::PlusIconSrcRect;
    using CRhythmApp::Shown;
    using CRhythmApp::SmallFont;
    using CRhythmApp::ToggleRect;
    using CRhythmApp::Year;
    using CRhythmApp::YearNextRect;
    using CRhythmApp::YearPrevRect;

    void SetEntry(int entry, LONG day, LONG month, LONG year) {
        Day[entry] = day;
        Month[entry] = month;
        Year[entry] = year;
    }
};

// "day/month/year:shown" for the four entries, then the picker's entry.
inline std::string Summary(const TestApp& app) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        s += std::to_string(app.Day[i]) + "/" + std::to_string(app.Month[i]) + "/" +
             std::to_string(app.Year[i]) + ":" + std::to_string(app.Shown[i]) + " ";
    }
    return s + "e" + std::to_string(app.EditIndex);
}

inline APPCONFIG ProgramConfig(DWORD frameRate = 50) {
    APPCONFIG config{};
    config.hInstance = InstanceFromResourceTable(&kProgramResources);
    config.pszTitle = L"Wavecycle";
    config.dwFrameRate = frameRate;  // the program uses 5; tests need not wait that long
    config.dwOpenFlags = 0x1000;
    config.dwDisplayMode = 1;
    config.nIconId = 101;
    return config;
}

// Reads a surface's pixels through its buffer description.
inline WORD PixelAt(CGapiSurface& surface, int x, int y) {
    GDBUFFERDESC d{};
    if (surface.GetBuffer(&d) < 0) {
        ADD_FAILURE() << "GetBuffer failed";
        return 0;
    }
    WORD value = 0;
    std::memcpy(&value,
                static_cast<const std::uint8_t*>(d.pBuffer) + std::int64_t{x} * d.lXPitch +
                    std::int64_t{y} * d.lYPitch,
                sizeof value);
    surface.ReleaseBuffer();
    return value;
}

// A fresh device with the scripted host, a private configuration folder, no planned faults.
class AppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "wavecycle-app-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        setenv("XDG_CONFIG_HOME", m_root.c_str(), 1);
        auto scripted = std::make_unique<host::ScriptedHost>();
        m_host = scripted.get();
        host::InstallHost(std::move(scripted));
        platform::testing::ResetDevice();
        gfx::testing::ClearFaults();
        ASSERT_EQ(m_screen.CreateSurface(240, 320), GD_OK);
    }
    void TearDown() override {
        gfx::testing::ClearFaults();
        platform::testing::FixLocalTime(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    enum class Store { Empty, AsItIs };

    // An application object with its images loaded, as after Run's start-up. By default it
    // starts from an empty store, whatever an earlier object of the test saved.
    std::unique_ptr<TestApp> LoadedApp(Store store = Store::Empty) {
        if (store == Store::Empty) {
            std::filesystem::remove(StoreFile());
        }
        auto app = std::make_unique<TestApp>(ProgramConfig());
        CGapiDisplay display;
        EXPECT_EQ(app->LoadAssets(display, ProgramConfig().hInstance), S_OK);
        return app;
    }

    HRESULT Draw(TestApp& app) { return app.DrawFrame(m_screen, 0); }
    // A tap, then the frame that shows it (and stores the rectangles the next tap reads).
    void TapAndDraw(TestApp& app, LONG x, LONG y) {
        app.OnPenDown(x, y);
        EXPECT_GE(Draw(app), 0);
    }
    WORD Pixel(int x, int y) { return PixelAt(m_screen, x, y); }

    std::filesystem::path StoreFile() const { return m_root / "wavecycle" / "registry.reg"; }
    std::string ReadStore() const {
        std::ifstream in(StoreFile(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void WriteStore(const std::string& values) {
        std::filesystem::create_directories(StoreFile().parent_path());
        std::ofstream(StoreFile(), std::ios::binary)
            << "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Talvin\\Wavecycle]\n"
            << values;
    }

    host::ScriptedHost& Host() { return *m_host; }

    std::filesystem::path m_root;
    host::ScriptedHost* m_host = nullptr;
    CGapiSurface m_screen;
};

// RGB 565 words of the colours the chart writes or fills.
inline constexpr WORD kDayMarker565 = 0x2945;  // 0x282828
inline constexpr WORD kRowStrip565 = 0x6324;   // 0x626622
inline constexpr WORD kGridDot = 0x31A6;
inline constexpr WORD kMiddleLine = 0xFFFF;
inline constexpr WORD kPhysical = 0xF800;
inline constexpr WORD kEmotional = 0x001F;
inline constexpr WORD kMental = 0x07E0;

}  // namespace app_test
