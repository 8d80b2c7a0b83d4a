// The seam's null host, the headless and the scripted hosts.
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "device_fixture.h"
#include "platform/host/headless/headless_host.h"
#include "platform/host/null_host.h"

namespace platform_test {
namespace {

using namespace std::chrono_literals;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

// Reads an 8-bit RGB PNG; empty on any failure.
std::vector<Rgb> DecodePng(std::FILE* file, int& width, int& height) {
    // Built before setjmp, so that a libpng error jumping back there does not skip its
    // construction.
    std::vector<Rgb> pixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here, where setjmp then returns non-zero; the reader
    // is freed and the result is empty.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_init_io(png, file);
    png_read_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    // Another colour type or depth leaves the pixels empty although width and height are set, so
    // the callers' checks on the pixels fail.
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8) {
        std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
        for (int y = 0; y < height; ++y) {
            png_read_row(png, row.data(), nullptr);
            for (int x = 0; x < width; ++x)
                pixels.push_back(Rgb{row[x * 3u], row[x * 3u + 1], row[x * 3u + 2]});
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels;
}

std::vector<Rgb> ReadPng(const std::string& path, int& width, int& height) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    auto pixels = DecodePng(file, width, height);
    std::fclose(file);
    return pixels;
}

// A folder of its own for one test, removed with its contents. Tests declare it before the host so
// that it is destroyed after it.
class TempDir {
  public:
    TempDir() {
        // mkdtemp writes the unique name over the X's, so this must be a writable array, not a
        // pointer to a literal.
        char pattern[] = "/tmp/wavecycle-test-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

TEST(HeadlessHostTest, SnapshotIsTheFrameAsPng) {
    TempDir dir;
    const std::string path = dir.Path() + "/shot.png";
    host::HeadlessHost headless(path);
    host::Frame frame;
    // Pixels are RGB 565 words, row after row, so (x, y) is at y * 240 + x. Pure primaries reveal
    // swapped channels, and the corner and last-row pixels reveal a wrong row length.
    frame.pixels[0] = 0xF800;              // (0, 0) red
    frame.pixels[1] = 0x07E0;              // (1, 0) green
    frame.pixels[2] = 0x001F;              // (2, 0) blue
    frame.pixels[239] = 0xFFFF;            // (239, 0) white
    frame.pixels[319 * 240 + 5] = 0x8410;  // (5, 319) mid grey
    headless.Present(frame);
    EXPECT_EQ(headless.FrameCount(), 1u);
    int width = 0, height = 0;
    const auto pixels = ReadPng(path, width, height);
    ASSERT_EQ(width, 240);
    ASSERT_EQ(height, 320);
    ASSERT_EQ(pixels.size(), 240u * 320u);
    EXPECT_EQ(pixels[0], (Rgb{255, 0, 0}));
    EXPECT_EQ(pixels[1], (Rgb{0, 255, 0}));
    EXPECT_EQ(pixels[2], (Rgb{0, 0, 255}));
    EXPECT_EQ(pixels[239], (Rgb{255, 255, 255}));
    // The first pixel of the second row: it would not be black if the white one at the end of the
    // first row had slipped over.
    EXPECT_EQ(pixels[240], (Rgb{0, 0, 0}));
    // The high bits are repeated in the low ones: red 16 of 31 gives 16 * 8 + 16 / 4 = 132, green
    // 32 of 63 gives 32 * 4 + 32 / 16 = 130. In this way full intensity reaches 255.
    EXPECT_EQ(pixels[319 * 240 + 5], (Rgb{132, 130, 132}));
    // Nothing but the snapshot is left in the folder.
    int files = 0;
    // Counts what is in the folder, so a temporary file left behind by the write would show.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);

    // A second frame replaces the file whole.
    frame.pixels[0] = 0x0000;
    headless.Present(frame);
    EXPECT_EQ(ReadPng(path, width, height)[0], (Rgb{0, 0, 0}));
}

// Each write is a new file renamed over the old one, so a rewrite always changes the inode.
ino_t InodeOf(const std::string& path) {
    struct stat info{};
    // Returns 0 when there is no file, which the test rules out before it compares inodes.
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(HeadlessHostTest, SnapshotIsRewrittenOnlyWhenTheFrameChanges) {
    TempDir dir;
    const std::string path = dir.Path() + "/shot.png";
    host::HeadlessHost headless(path);
    host::Frame first;
    first.pixels[100] = 0xFFFF;
    host::Frame second = first;
    second.pixels[240 * 320 - 1] = 0x001F;  // the very last pixel: a short comparison misses it

    headless.Present(first);
    const ino_t written = InodeOf(path);
    ASSERT_NE(written, 0u);
    headless.Present(first);
    EXPECT_EQ(InodeOf(path), written) << "an identical frame was written again";
    // The count is of frames presented, including the one that caused no write.
    EXPECT_EQ(headless.FrameCount(), 2u);

    headless.Present(second);
    const ino_t rewritten = InodeOf(path);
    EXPECT_NE(rewritten, written) << "a changed frame was not written";
    int width = 0, height = 0;
    EXPECT_EQ(ReadPng(path, width, height).back(), (Rgb{0, 0, 255}));

    // Back to the first picture: it differs from what the file now holds.
    headless.Present(first);
    // Compared with the file just replaced, not with the first one, whose inode number was freed
    // and may be used again.
    EXPECT_NE(InodeOf(path), rewritten);
    EXPECT_EQ(ReadPng(path, width, height).back(), (Rgb{0, 0, 0}));
    EXPECT_EQ(headless.FrameCount(), 4u);
}

// In a folder others can write, links planted at the names a snapshot might use (the old
// `<file>.tmp-<pid>` among them) and at the snapshot itself lead nowhere: the victim's file
// stays, and the snapshot is a file of its own.
TEST(HeadlessHostTest, PlantedLinksDoNotRedirectTheSnapshot) {
    // Plants the links, presents a frame, then checks three things: the snapshot is a regular
    // file, its mode is private, and the victim's text is unchanged.
    TempDir dir;
    const std::string victim = dir.Path() + "/victim.txt";
    std::FILE* v = std::fopen(victim.c_str(), "w");
    ASSERT_NE(v, nullptr);
    std::fputs("mine\n", v);
    std::fclose(v);
    const std::string path = dir.Path() + "/shot.png";
    // The snapshot's own path is among the links, so writing through it, instead of replacing it,
    // would overwrite the victim.
    for (const std::string& planted :
         {path + ".tmp-" + std::to_string(getpid()), path + ".tmp", path}) {
        ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0) << planted;
    }
    host::HeadlessHost headless(path);
    headless.Present(host::Frame{});
    struct stat shot{};
    // lstat looks at the entry itself; stat would follow a remaining link and report the victim as
    // a regular file.
    ASSERT_EQ(lstat(path.c_str(), &shot), 0);
    EXPECT_TRUE(S_ISREG(shot.st_mode));
    EXPECT_EQ(shot.st_mode & 0777, 0600u) << "a new snapshot is the user's alone";
    std::FILE* in = std::fopen(victim.c_str(), "r");
    ASSERT_NE(in, nullptr);
    char text[16] = {};
    EXPECT_NE(std::fgets(text, sizeof text, in), nullptr);
    std::fclose(in);
    EXPECT_STREQ(text, "mine\n");

    // A snapshot replaced keeps the mode the user gave it.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    // The picture has to differ from the last one, or nothing would be written and the mode would
    // prove nothing.
    host::Frame changed;
    changed.pixels[0] = 0xFFFF;
    headless.Present(changed);
    // The replacement is a new file, so it has the user's 0644 only if the mode was carried over
    // from the old one.
    ASSERT_EQ(lstat(path.c_str(), &shot), 0);
    EXPECT_EQ(shot.st_mode & 0777, 0644u);
}

TEST(HeadlessHostTest, UnwritableSnapshotIsReportedOnceAndFramesGoOn) {
    host::HeadlessHost headless("/nonexistent-folder/shot.png");
    ::testing::internal::CaptureStderr();
    host::Frame frame;
    headless.Present(frame);
    headless.Present(frame);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The first and last occurrence coincide when the word appears once. They would also coincide
    // if it were absent, which the next check excludes.
    EXPECT_EQ(err.find("snapshot"), err.rfind("snapshot"));
    EXPECT_NE(err.find("snapshot /nonexistent-folder/shot.png: No such file or directory\n"),
              std::string::npos)
        << err;
    // A failed write does not stop the count: both frames are included.
    EXPECT_EQ(headless.FrameCount(), 2u);
}

// Keeps pen events whole for checks of order and position; for keys and closes a number is enough.
struct CountingSink : host::EventSink {
    std::vector<host::PenEvent> pens;
    int keys = 0;
    int closes = 0;
    void OnPen(const host::PenEvent& event) override { pens.push_back(event); }
    void OnKey(const host::KeyEvent&) override { ++keys; }
    void OnClose() override { ++closes; }
};

// Puts each host through both orders of events: a wake that comes before the wait and one that
// arrives during it.
TEST(HostWakeTest, WakeIsNeverLost) {
    host::NullHost null;
    host::HeadlessHost headless;
    host::ScriptedHost scripted;
    for (host::Host* h : {static_cast<host::Host*>(&null), static_cast<host::Host*>(&headless),
                          static_cast<host::Host*>(&scripted)}) {
        CountingSink sink;
        h->Wake();  // before the wait: the wait still returns at once
        auto start = std::chrono::steady_clock::now();
        // A lost wake would last the full 10 seconds, so the 5-second bound tells the two apart
        // with room for a slow machine.
        h->WaitAndDispatch(10s, sink);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << h->Name();
        // The short sleep gives the main thread time to enter the wait. If it is late, the wake is
        // already pending, and the wait must still end early.
        std::thread waker([h] {
            std::this_thread::sleep_for(20ms);
            h->Wake();
        });
        start = std::chrono::steady_clock::now();
        h->WaitAndDispatch(10s, sink);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << h->Name();
        // Joined before the loop moves on, so that a wake from this thread cannot reach a host
        // already finished with.
        waker.join();
    }
}

TEST(ScriptedHostTest, InjectedEventsArriveInOrderAndFramesAreCounted) {
    host::ScriptedHost scripted;
    scripted.InjectTap(3, 4);
    scripted.InjectKey(VK_UP, true);
    scripted.InjectClose();
    CountingSink sink;
    // A single dispatch delivers everything injected so far; the tap alone accounts for two pen
    // events, down and then up.
    scripted.WaitAndDispatch(1s, sink);
    ASSERT_EQ(sink.pens.size(), 2u);
    EXPECT_EQ(sink.pens[0].action, host::PenAction::Down);
    EXPECT_EQ(sink.pens[1].action, host::PenAction::Up);
    EXPECT_EQ(sink.pens[1].x, 3);
    EXPECT_EQ(sink.keys, 1);
    EXPECT_EQ(sink.closes, 1);

    // Presents from a second thread, so WaitForFrameCount has to notice frames that arrive while
    // it waits.
    std::thread presenter([&] {
        host::Frame frame;
        frame.pixels[10] = 0x1234;
        scripted.Present(frame);
        scripted.Present(frame);
    });
    EXPECT_TRUE(scripted.WaitForFrameCount(2, 5s));
    presenter.join();
    // The frame can still be read after the presenter's own local copy has gone.
    EXPECT_EQ(scripted.LastFrame()->pixels[10], 0x1234);
    // Only two frames were presented, so waiting for a third runs into its limit and returns
    // false.
    EXPECT_FALSE(scripted.WaitForFrameCount(3, 10ms));
    // With the display made unavailable, the host reports no screen and also refuses to open a
    // window.
    scripted.SetDisplayAvailable(false);
    EXPECT_FALSE(scripted.HasScreen());
    EXPECT_FALSE(scripted.OpenWindow({}));
}

}  // namespace
}  // namespace platform_test
