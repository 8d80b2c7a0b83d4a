// The desktop window host, driven through the Host interface in a private X server.
#include "platform/host/sdl/sdl_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <thread>

#include "env_override.h"
#include "x_display.h"

namespace host {
// For comparing and printing recorded pen events.
bool operator==(const PenEvent& a, const PenEvent& b) {
    return a.action == b.action && a.x == b.x && a.y == b.y;
}
std::ostream& operator<<(std::ostream& out, const PenEvent& e) {
    const char* names[] = {"Down", "Up", "Move"};
    return out << names[static_cast<int>(e.action)] << "(" << e.x << "," << e.y << ")";
}
}  // namespace host

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kTitle = "Wavecycle";

struct RecordingSink : host::EventSink {
    std::vector<host::PenEvent> pens;
    std::vector<host::KeyEvent> keys;
    int closes = 0;
    void OnPen(const host::PenEvent& event) override { pens.push_back(event); }
    void OnKey(const host::KeyEvent& event) override { keys.push_back(event); }
    void OnClose() override { ++closes; }
};

// A frame where every pixel differs from its neighbours: a wrong offset or factor shows.
host::Frame Pattern(std::uint16_t salt = 0) {
    host::Frame frame;
    for (int y = 0; y < host::kScreenHeight; ++y) {
        for (int x = 0; x < host::kScreenWidth; ++x) {
            const unsigned r = static_cast<unsigned>(x * 31 / 239);
            const unsigned g = static_cast<unsigned>((y * 63 / 319) ^ (x & 1) * 0x20);
            const unsigned b = static_cast<unsigned>(((x + y) & 0x1F) ^ salt);
            frame.pixels[static_cast<std::size_t>(y) * host::kScreenWidth + x] =
                static_cast<std::uint16_t>((r << 11) | (g << 5) | (b & 0x1F));
        }
    }
    return frame;
}

// Empty when the snapshot shows frame at factor, top left at (left, top), black elsewhere.
// A channel matches when its top bits are the RGB 565 value's.
std::string Mismatch(const xtest::Snapshot& shot, const host::Frame& frame, int factor, int left,
                     int top) {
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const int dx = x - left;
            const int dy = y - top;
            const bool inside = dx >= 0 && dy >= 0 && dx < host::kScreenWidth * factor &&
                                dy < host::kScreenHeight * factor;
            const std::uint32_t got = shot.At(x, y);
            std::uint32_t want565 = 0;
            if (inside) {
                want565 = frame.At(dx / factor, dy / factor);
            }
            const std::uint32_t r = (got >> 16) & 0xFF;
            const std::uint32_t g = (got >> 8) & 0xFF;
            const std::uint32_t b = got & 0xFF;
            const std::uint32_t seen565 = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
            if (seen565 != want565 || (!inside && got != 0)) {
                return "window pixel (" + std::to_string(x) + "," + std::to_string(y) + ") is 0x" +
                       std::to_string(got) + ", expected RGB 565 " + std::to_string(want565);
            }
        }
    }
    return "";
}

// ---- value checks that need no display ----

TEST(SdlHostScale, OpensAtTheFactorGivenOrElseFitted) {
    constexpr int kFit = host::kFitScale;
    // Until a window has measured the screen, a fitted host knows no factor yet.
    EXPECT_EQ(host::SdlHost().Scale(), kFit);
    EXPECT_EQ(host::SdlHost(9).Scale(), kFit);
    EXPECT_EQ(host::SdlHost(-3).Scale(), kFit);
    EXPECT_EQ(host::SdlHost(5).Scale(), 5);
}

// ---- no display at all ----

// Two ways to have no display: a server address nobody answers (SDL pinned to X11 so that a
// desktop session's Wayland socket on the developer's machine does not stand in for it), and
// no display variable at all, where SDL would fall back to a driver that shows nothing.
enum class MissingDisplay { Unanswered, Unset };

class SdlHostWithoutDisplay : public ::testing::TestWithParam<MissingDisplay> {
  protected:
    void SetUp() override {
        if (GetParam() == MissingDisplay::Unset) {
            m_env.Set("DISPLAY", nullptr);
            m_env.Set("WAYLAND_DISPLAY", nullptr);
            m_env.Set("SDL_VIDEODRIVER", nullptr);
            return;
        }
        for (int n = 4000; n < 5000 && m_display.empty(); ++n) {
            struct stat info;
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (stat(socket.c_str(), &info) != 0 && stat(lock.c_str(), &info) != 0) {
                m_display = ":" + std::to_string(n);
            }
        }
        ASSERT_FALSE(m_display.empty());
        m_env.Set("DISPLAY", m_display.c_str());
        m_env.Set("WAYLAND_DISPLAY", nullptr);
        m_env.Set("SDL_VIDEODRIVER", "x11");
    }
    std::string m_display;
    xtest::EnvOverride m_env;
};

TEST_P(SdlHostWithoutDisplay, OpenFailsAndTheHostStaysUsable) {
    host::SdlHost sdl(2);
    const auto start = Clock::now();
    EXPECT_FALSE(sdl.OpenWindow({kTitle, {}}));
    EXPECT_FALSE(sdl.HasScreen());
    EXPECT_FALSE(sdl.LastError().empty());
    if (GetParam() == MissingDisplay::Unset) {
        // Not the console's DRM driver either, even where the machine has one.
        EXPECT_NE(sdl.LastError().find("no desktop display"), std::string::npos) << sdl.LastError();
    }
    EXPECT_FALSE(sdl.ShowMessageBox("Error", "No display"));
    EXPECT_LT(Clock::now() - start, 5s);

    // Frames go nowhere; waits still time out and wake.
    sdl.Present(Pattern());
    RecordingSink sink;
    auto before = Clock::now();
    sdl.WaitAndDispatch(150ms, sink);
    EXPECT_GE(Clock::now() - before, 140ms);

    sdl.Wake();
    before = Clock::now();
    sdl.WaitAndDispatch(10s, sink);
    EXPECT_LT(Clock::now() - before, 2s) << "a wake before the wait was lost";

    std::thread waker([&] { sdl.Wake(); });
    before = Clock::now();
    sdl.WaitAndDispatch(10s, sink);
    EXPECT_LT(Clock::now() - before, 5s) << "a wake from another thread was lost";
    waker.join();
    EXPECT_TRUE(sink.pens.empty() && sink.keys.empty() && sink.closes == 0);
}

INSTANTIATE_TEST_SUITE_P(Missing, SdlHostWithoutDisplay,
                         ::testing::Values(MissingDisplay::Unanswered, MissingDisplay::Unset),
                         [](const ::testing::TestParamInfo<MissingDisplay>& info) {
                             return info.param == MissingDisplay::Unset ? "Unset" : "Unanswered";
                         });

// ---- in a private X server ----

class SdlHostTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!xtest::OnPath("Xvfb")) {
            s_skip = "Xvfb is not installed (Debian package xvfb; scripts/setup installs it)";
            return;
        }
        if (!xtest::OnPath("xdotool")) {
            s_skip = "xdotool is not installed (Debian package xdotool; scripts/setup installs it)";
            return;
        }
        s_server = xtest::Xvfb::Start(&s_startError).release();
        if (s_server != nullptr) {
            s_env = new xtest::EnvOverride;
            s_env->Set("DISPLAY", s_server->Display().c_str());
            s_env->Set("WAYLAND_DISPLAY", nullptr);
            s_env->Set("SDL_VIDEODRIVER", "x11");
        }
    }
    static void TearDownTestSuite() {
        delete s_env;
        s_env = nullptr;
        delete s_server;
        s_server = nullptr;
    }

    void SetUp() override {
        if (!s_skip.empty()) {
            GTEST_SKIP() << s_skip;
        }
        ASSERT_NE(s_server, nullptr) << s_startError;
        m_client = std::make_unique<xtest::Client>(s_server->Display());
        ASSERT_TRUE(m_client->Connected());
    }

    void TearDown() override {
        if (m_host) {
            m_host->CloseWindow();
        }
    }

    void Open(int scale, const host::Image& icon = {}) {
        m_host = std::make_unique<host::SdlHost>(scale);
        ASSERT_TRUE(m_host->OpenWindow({kTitle, icon})) << m_host->LastError();
        m_window = m_client->FindWindow(kTitle, 5s);
        ASSERT_NE(m_window, 0u) << "the host window did not appear";
    }

    // Lets the host dispatch until the condition holds (a few seconds at most).
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
        const auto deadline = Clock::now() + limit;
        while (!condition()) {
            if (Clock::now() > deadline) {
                return false;
            }
            m_host->WaitAndDispatch(20ms, m_sink);
        }
        return true;
    }

    bool Shows(const host::Frame& frame, int factor, int left, int top, std::string* why) {
        xtest::Snapshot shot;
        if (!m_client->Read(m_window, &shot)) {
            *why = "cannot read the window";
            return false;
        }
        *why = Mismatch(shot, frame, factor, left, top);
        return why->empty();
    }

    bool Resize(int width, int height) {
        if (!xtest::Xdotool("windowsize " + std::to_string(m_window) + " " + std::to_string(width) +
                            " " + std::to_string(height))) {
            return false;
        }
        return PumpUntil([&] {
            int w = 0;
            int h = 0;
            return m_client->Size(m_window, &w, &h) && w == width && h == height;
        });
    }

    std::string Move(int x, int y) {
        return "mousemove --window " + std::to_string(m_window) + " " + std::to_string(x) + " " +
               std::to_string(y) + " ";
    }

    static inline xtest::Xvfb* s_server = nullptr;
    static inline xtest::EnvOverride* s_env = nullptr;
    static inline std::string s_skip;
    static inline std::string s_startError;

    std::unique_ptr<xtest::Client> m_client;
    std::unique_ptr<host::SdlHost> m_host;
    unsigned long m_window = 0;
    RecordingSink m_sink;
};

TEST_F(SdlHostTest, WindowHasTheTitleIconAndScaledSize) {
    host::Image icon;
    icon.width = 4;
    icon.height = 2;
    icon.argb = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x00000000,
                 0x80FFFFFF, 0xFF123456, 0xFF000000, 0xFFABCDEF};
    Open(3, icon);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(m_client->Size(m_window, &width, &height));
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 960);
    std::vector<std::uint32_t> argb;
    ASSERT_TRUE(m_client->Icon(m_window, &width, &height, &argb));
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(argb, icon.argb);
    EXPECT_TRUE(m_host->HasScreen());
}

TEST_F(SdlHostTest, UnscaledWindowFitsTheUsableArea) {
    // A panel leaves 1300 lines: 3 whole factors fit below a title bar, where the whole
    // 2048 x 2048 screen would take 6.
    ASSERT_TRUE(m_client->SetWorkArea(0, 0, 2048, 1300));
    struct Undo {
        xtest::Client& client;
        ~Undo() { client.SetWorkArea(0, 0, 0, 0); }
    } undo{*m_client};
    Open(host::kFitScale);
    EXPECT_EQ(m_host->Scale(), 3);
    int width = 0;
    int height = 0;
    ASSERT_TRUE(m_client->Size(m_window, &width, &height));
    EXPECT_EQ(width, 720);
    EXPECT_EQ(height, 960);

    // Measured again at every opening.
    m_host->CloseWindow();
    ASSERT_TRUE(m_client->SetWorkArea(0, 0, 0, 0));
    ASSERT_TRUE(m_host->OpenWindow({kTitle, {}})) << m_host->LastError();
    EXPECT_EQ(m_host->Scale(), host::FitScale(2048, 2048));
    m_window = m_client->FindWindow(kTitle, 5s);
    ASSERT_NE(m_window, 0u);
    ASSERT_TRUE(m_client->Size(m_window, &width, &height));
    EXPECT_EQ(width, 240 * host::FitScale(2048, 2048));
}

class SdlHostClickTest : public SdlHostTest, public ::testing::WithParamInterface<int> {};

TEST_P(SdlHostClickTest, ClicksAndDragsArriveInDeviceCoordinates) {
    const int scale = GetParam();
    Open(scale);
    struct Point {
        int x, y;
    };
    // The last window pixel of each device pixel's block: a rounding fault lands elsewhere.
    const Point points[] = {{0, 0}, {239, 319}, {100, 200}, {17, 3}};
    for (const Point& p : points) {
        m_sink.pens.clear();
        ASSERT_TRUE(
            xtest::Xdotool(Move(p.x * scale + scale - 1, p.y * scale + scale - 1) + "click 1"));
        ASSERT_TRUE(PumpUntil([&] { return m_sink.pens.size() >= 2; }));
        const std::vector<host::PenEvent> want = {{host::PenAction::Down, p.x, p.y},
                                                  {host::PenAction::Up, p.x, p.y}};
        EXPECT_EQ(m_sink.pens, want) << "at scale " << scale;
    }

    m_sink.pens.clear();
    ASSERT_TRUE(xtest::Xdotool(Move(10 * scale, 20 * scale) + "mousedown 1 " +
                               Move(50 * scale, 60 * scale) + "mouseup 1"));
    ASSERT_TRUE(PumpUntil([&] { return m_sink.pens.size() >= 3; }));
    const std::vector<host::PenEvent> drag = {{host::PenAction::Down, 10, 20},
                                              {host::PenAction::Move, 50, 60},
                                              {host::PenAction::Up, 50, 60}};
    EXPECT_EQ(m_sink.pens, drag);

    // Motion without the button is hover, which a pen does not have; right button is no pen.
    m_sink.pens.clear();
    ASSERT_TRUE(
        xtest::Xdotool(Move(70 * scale, 80 * scale) + Move(90 * scale, 99 * scale) + "click 3"));
    m_host->WaitAndDispatch(200ms, m_sink);
    EXPECT_TRUE(m_sink.pens.empty());
}

INSTANTIATE_TEST_SUITE_P(Scales, SdlHostClickTest, ::testing::Values(1, 2));

// Pressed before the host has taken the new window's first events, dragged out and released
// there: the pen comes up at the edge, and the next press is the pen's again. (SDL without its
// mouse capture loses that release, and then takes the next press for the one it still holds.)
TEST_F(SdlHostTest, APressReleasedOutsideTheWindowEndsThePen) {
    Open(2);
    ASSERT_TRUE(xtest::Xdotool(Move(20, 40) + "mousedown 1"));
    ASSERT_TRUE(PumpUntil([&] { return !m_sink.pens.empty(); }));
    ASSERT_TRUE(xtest::Xdotool(Move(680, 320) + "mouseup 1 " + Move(60, 80) + "click 1"));
    ASSERT_TRUE(PumpUntil([&] { return m_sink.pens.size() >= 5; }))
        << m_sink.pens.size() << " pen events";
    const std::vector<host::PenEvent> want = {{host::PenAction::Down, 10, 20},
                                              {host::PenAction::Move, 239, 160},
                                              {host::PenAction::Up, 239, 160},
                                              {host::PenAction::Down, 30, 40},
                                              {host::PenAction::Up, 30, 40}};
    EXPECT_EQ(m_sink.pens, want);
}

TEST_F(SdlHostTest, ResizedWindowIsLetterboxedAndMapsClicks) {
    Open(2);
    const host::Frame frame = Pattern();
    m_host->Present(frame);
    // 800 x 700 holds the picture twice (480 x 640): 160 px bars left and right, 30 above and
    // below.
    ASSERT_TRUE(Resize(800, 700));
    std::string why;
    EXPECT_TRUE(PumpUntil([&] { return Shows(frame, 2, 160, 30, &why); })) << why;

    ASSERT_TRUE(xtest::Xdotool(Move(160 + 2 * 10 + 1, 30 + 2 * 20 + 1) + "click 1"));
    ASSERT_TRUE(PumpUntil([&] { return m_sink.pens.size() >= 2; }));
    std::vector<host::PenEvent> want = {{host::PenAction::Down, 10, 20},
                                        {host::PenAction::Up, 10, 20}};
    EXPECT_EQ(m_sink.pens, want);

    // A press in the bar is not the pen's, nor is what follows it until the release.
    m_sink.pens.clear();
    ASSERT_TRUE(xtest::Xdotool(Move(50, 100) + "mousedown 1 " + Move(300, 300) + "mouseup 1 " +
                               Move(799, 699) + "click 1 " + Move(160, 30) + "click 1"));
    ASSERT_TRUE(PumpUntil([&] { return m_sink.pens.size() >= 2; }));
    m_host->WaitAndDispatch(100ms, m_sink);
    want = {{host::PenAction::Down, 0, 0}, {host::PenAction::Up, 0, 0}};
    EXPECT_EQ(m_sink.pens, want);

    // Larger: three times fits in 900 x 1000 (720 x 960), bars of 90 and 20.
    ASSERT_TRUE(Resize(900, 1000));
    EXPECT_TRUE(PumpUntil([&] { return Shows(frame, 3, 90, 20, &why); })) << why;
    m_sink.pens.clear();
    ASSERT_TRUE(xtest::Xdotool(Move(90 + 3 * 239 + 2, 20 + 3 * 319 + 2) + "click 1"));
    ASSERT_TRUE(PumpUntil([&] { return m_sink.pens.size() >= 2; }));
    want = {{host::PenAction::Down, 239, 319}, {host::PenAction::Up, 239, 319}};
    EXPECT_EQ(m_sink.pens, want);
}

// The minimum size is set once the first frame is on screen, and SDL's resize to the size it
// knows then must not undo one the window had meanwhile.
TEST_F(SdlHostTest, TheWindowAsksForTheDeviceScreenAsItsSmallestSize) {
    Open(2);
    ASSERT_TRUE(Resize(600, 700));
    const host::Frame frame = Pattern();
    std::thread([&] { m_host->Present(frame); }).join();
    std::string why;
    EXPECT_TRUE(PumpUntil([&] { return Shows(frame, 2, 60, 30, &why); })) << why;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(PumpUntil([&] { return m_client->MinimumSize(m_window, &width, &height); }));
    EXPECT_EQ(width, 240);
    EXPECT_EQ(height, 320);
    m_host->WaitAndDispatch(100ms, m_sink);
    ASSERT_TRUE(m_client->Size(m_window, &width, &height));
    EXPECT_EQ(width, 600);
    EXPECT_EQ(height, 700);
}

TEST_F(SdlHostTest, FramesShowScaledAndOnlyWhenTheyChange) {
    Open(2);
    std::string why;
    const host::Frame black{};
    EXPECT_TRUE(PumpUntil([&] { return Shows(black, 2, 0, 0, &why); }))
        << "not black before the first frame: " << why;

    // From another thread, as the display's frame thread does.
    host::Frame frame = Pattern();
    std::thread([&] { m_host->Present(frame); }).join();
    EXPECT_TRUE(PumpUntil([&] { return Shows(frame, 2, 0, 0, &why); })) << why;

    const auto before = m_host->GetStats();
    std::thread([&] { m_host->Present(frame); }).join();
    ASSERT_TRUE(PumpUntil([&] { return m_host->GetStats().framesSkipped > before.framesSkipped; }));
    EXPECT_EQ(m_host->GetStats().framesDrawn, before.framesDrawn);

    // One changed row is drawn (and only that part of the window is updated).
    for (int x = 0; x < host::kScreenWidth; ++x) {
        frame.pixels[static_cast<std::size_t>(150) * host::kScreenWidth + x] = 0xFFFF;
    }
    m_host->Present(frame);  // on the main thread: drawn at once
    EXPECT_EQ(m_host->GetStats().framesDrawn, before.framesDrawn + 1);
    EXPECT_TRUE(Shows(frame, 2, 0, 0, &why)) << why;

    // Spoiled by someone else and exposed: the host paints it back.
    ASSERT_TRUE(m_client->SpoilAndExpose(m_window));
    EXPECT_TRUE(PumpUntil([&] { return Shows(frame, 2, 0, 0, &why); })) << why;
}

// Two frames presented before the main thread draws: the rows each one changed reach the
// window, not only the last one's.
TEST_F(SdlHostTest, FramesPresentedBetweenTwoDrawsShowEveryChangedRow) {
    Open(1);
    std::string why;
    host::Frame frame = Pattern(1);
    std::thread([&] { m_host->Present(frame); }).join();
    ASSERT_TRUE(PumpUntil([&] { return Shows(frame, 1, 0, 0, &why); })) << why;

    const auto paint = [&](int row, std::uint16_t colour) {
        std::fill_n(frame.pixels.begin() + static_cast<std::ptrdiff_t>(row) * host::kScreenWidth,
                    host::kScreenWidth, colour);
    };
    std::thread([&] {
        paint(10, 0xF800);
        m_host->Present(frame);  // rows 10..10
        paint(300, 0x07E0);
        m_host->Present(frame);  // rows 300..300, with row 10 not drawn yet
    }).join();
    EXPECT_TRUE(PumpUntil([&] { return Shows(frame, 1, 0, 0, &why); })) << why;
}

// The frame thread presenting while the main thread draws (ThreadSanitizer watches the hand-over):
// the window ends on the last frame.
TEST_F(SdlHostTest, FramesPresentedWhileTheMainThreadDrawsEndOnTheLast) {
    Open(1);
    std::atomic<bool> done{false};
    host::Frame last;
    std::thread presenter([&] {
        host::Frame frame;
        for (std::uint16_t i = 0; i < 300; ++i) {
            frame = Pattern(i);
            // A moving band, so that each frame changes another set of rows.
            std::fill_n(frame.pixels.begin() + (i % host::kScreenHeight) * host::kScreenWidth,
                        host::kScreenWidth, static_cast<std::uint16_t>(0xFFFF - i));
            m_host->Present(frame);
            std::this_thread::sleep_for(200us);
        }
        last = frame;
        done.store(true);
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }, 20s));
    presenter.join();
    std::string why;
    EXPECT_TRUE(PumpUntil([&] { return Shows(last, 1, 0, 0, &why); })) << why;
}

TEST_F(SdlHostTest, AFramePresentedBeforeTheWindowOpensIsItsFirstPicture) {
    m_host = std::make_unique<host::SdlHost>(2);
    const host::Frame frame = Pattern(5);
    m_host->Present(frame);
    ASSERT_TRUE(m_host->OpenWindow({kTitle, {}})) << m_host->LastError();
    m_window = m_client->FindWindow(kTitle, 5s);
    ASSERT_NE(m_window, 0u) << "the host window did not appear";
    std::string why;
    EXPECT_TRUE(PumpUntil([&] { return Shows(frame, 2, 0, 0, &why); })) << why;
}

TEST_F(SdlHostTest, AReopenedWindowShowsTheSameFrameAgain) {
    Open(1);
    const host::Frame frame = Pattern(3);
    std::string why;
    std::thread([&] { m_host->Present(frame); }).join();
    ASSERT_TRUE(PumpUntil([&] { return Shows(frame, 1, 0, 0, &why); })) << why;

    // The new window starts black; the frame it is given next is not the old window's.
    m_host->CloseWindow();
    ASSERT_TRUE(m_host->OpenWindow({kTitle, {}})) << m_host->LastError();
    m_window = m_client->FindWindow(kTitle, 5s);
    ASSERT_NE(m_window, 0u);
    std::thread([&] { m_host->Present(frame); }).join();
    EXPECT_TRUE(PumpUntil([&] { return Shows(frame, 1, 0, 0, &why); })) << why;
}

TEST_F(SdlHostTest, KeysBecomeVirtualKeyCodes) {
    Open(1);
    const std::string w = std::to_string(m_window);
    // Insert is not a device key and is left out. (Control_R is left out too: Xvfb's keymap
    // has no key for it, so xdotool would press it together with Control_L.)
    ASSERT_TRUE(xtest::Xdotool("windowfocus " + w + " key a z 5 0 Left Up Right Down Return " +
                               "KP_Enter Prior Next Home Insert Escape space BackSpace Tab F1 " +
                               "F12 Control_L"));
    const std::uint32_t codes[] = {'A',  'Z',  '5',  '0',  0x25, 0x26, 0x27, 0x28, 0x0D, 0x0D,
                                   0x21, 0x22, 0x24, 0x1B, 0x20, 0x08, 0x09, 0x70, 0x7B, 0x11};
    const std::size_t count = std::size(codes) * 2;
    ASSERT_TRUE(PumpUntil([&] { return m_sink.keys.size() >= count; }));
    m_host->WaitAndDispatch(100ms, m_sink);
    ASSERT_EQ(m_sink.keys.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(m_sink.keys[i].virtualKey, codes[i / 2]) << i;
        EXPECT_EQ(m_sink.keys[i].down, i % 2 == 0) << i;
        EXPECT_FALSE(m_sink.keys[i].repeat) << i;
    }
}

TEST_F(SdlHostTest, HeldKeyRepeatsAreMarked) {
    Open(1);
    const std::string w = std::to_string(m_window);
    ASSERT_TRUE(xtest::Xdotool("windowfocus " + w + " keydown x"));
    const bool repeated = PumpUntil([&] { return m_sink.keys.size() >= 3; });
    ASSERT_TRUE(xtest::Xdotool("keyup x"));
    ASSERT_TRUE(repeated) << "the server did not repeat the held key";
    ASSERT_TRUE(PumpUntil([&] { return !m_sink.keys.empty() && !m_sink.keys.back().down; }));
    const auto& keys = m_sink.keys;
    EXPECT_TRUE(keys.front().down);
    EXPECT_FALSE(keys.front().repeat);
    for (std::size_t i = 1; i + 1 < keys.size(); ++i) {
        EXPECT_TRUE(keys[i].down && keys[i].repeat) << i;
    }
    EXPECT_FALSE(keys.back().repeat);
    for (const auto& key : keys) {
        EXPECT_EQ(key.virtualKey, static_cast<std::uint32_t>('X'));
    }
}

TEST_F(SdlHostTest, CloseButtonAsksTheDeviceAndLeavesTheWindow) {
    Open(1);
    ASSERT_TRUE(m_client->SendDeleteWindow(m_window));
    ASSERT_TRUE(PumpUntil([&] { return m_sink.closes >= 1; }));
    m_host->WaitAndDispatch(100ms, m_sink);
    EXPECT_EQ(m_sink.closes, 1);
    EXPECT_TRUE(m_client->Exists(m_window)) << "the device decides when its window goes";

    m_host->CloseWindow();
    EXPECT_FALSE(m_host->HasScreen());
    EXPECT_TRUE(PumpUntil([&] { return !m_client->Exists(m_window); }));
}

TEST_F(SdlHostTest, WaitsBlockUntilWakeOrTimeout) {
    Open(1);
    m_host->WaitAndDispatch(0ms, m_sink);  // settle what the window's opening queued

    auto start = Clock::now();
    m_host->WaitAndDispatch(200ms, m_sink);
    EXPECT_GE(Clock::now() - start, 190ms);
    EXPECT_LT(Clock::now() - start, 2s);

    m_host->Wake();
    start = Clock::now();
    m_host->WaitAndDispatch(10s, m_sink);
    EXPECT_LT(Clock::now() - start, 2s) << "a wake before the wait was lost";

    std::atomic<bool> done{false};
    std::thread waker([&] {
        while (!done.load()) {
            m_host->Wake();
            std::this_thread::sleep_for(5ms);
        }
    });
    start = Clock::now();
    m_host->WaitAndDispatch(10s, m_sink);
    done.store(true);
    waker.join();
    EXPECT_LT(Clock::now() - start, 5s) << "a wake from another thread was lost";
}

// Idle after a wait that timed out: polling the two descriptors is the whole wait. Anything
// else the next wait would have to do first ends that.
TEST_F(SdlHostTest, AnIdleWaitIsAPollOfTheWakePipeAndTheConnection) {
    Open(1);
    const auto settle = [&] {
        m_host->WaitAndDispatch(0ms, m_sink);
        m_host->WaitAndDispatch(20ms, m_sink);
    };
    settle();
    const host::IdleDescriptors idle = m_host->IdleWait();
    ASSERT_EQ(idle.count, 2);
    EXPECT_NE(idle.fds[0], idle.fds[1]);
    EXPECT_GE(std::min(idle.fds[0], idle.fds[1]), 0);

    std::thread([&] { m_host->Present(Pattern()); }).join();
    EXPECT_EQ(m_host->IdleWait().count, 0) << "a frame waits";
    settle();
    EXPECT_EQ(m_host->IdleWait().count, 2) << "the frame went";

    m_host->Raise();
    EXPECT_EQ(m_host->IdleWait().count, 0) << "a raise talked to the server";
    settle();
    m_host->Wake();
    EXPECT_EQ(m_host->IdleWait().count, 0) << "a wake";
    settle();
    m_host->ShowNotice("saved");
    EXPECT_EQ(m_host->IdleWait().count, 0) << "a notice to end";
}

TEST_F(SdlHostTest, MessageBoxShowsOverTheWindowAndReturnsWhenClosed) {
    Open(1);
    // The box is a process of its own; a second connection of this one finds and closes it
    // while the main thread waits in ShowMessageBox.
    std::atomic<unsigned long> owner{0};
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        xtest::Client client(s_server->Display());
        const unsigned long box = client.FindWindow("Error", 5s);
        if (box != 0) {
            // Read the owner before closing: once closed, the box and its hint are gone.
            owner.store(client.TransientFor(box));
            closed.store(client.SendDeleteWindow(box));
        }
        if (!closed.load()) {
            // The box cannot be closed from here; end rather than hang the run.
            std::fprintf(stderr, "the message box did not appear\n");
            std::_Exit(1);
        }
    });
    const bool shown = m_host->ShowMessageBox("Error", "Something failed.\nError code=0x1.");
    closer.join();
    EXPECT_TRUE(shown);
    EXPECT_EQ(owner.load(), m_window) << "the box does not stand over the host window";
}

}  // namespace
