#include "platform/host/headless/headless_host.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/headless/png_library.h"

namespace host {

namespace {

// libpng reports errors by longjmp; nothing in here owns anything that needs unwinding.
bool EncodeTo(const PngLibrary& png, std::FILE* file, const std::vector<png_byte>& rgb) {
    png_structp writer = png.createWriteStruct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (writer == nullptr)
        return false;
    png_infop info = png.createInfoStruct(writer);
    jmp_buf* onError =
        info != nullptr ? png.setLongjmpFn(writer, longjmp, sizeof(jmp_buf)) : nullptr;
    if (onError == nullptr || setjmp(*onError)) {
        png.destroyWriteStruct(&writer, info ? &info : nullptr);
        return false;
    }
    png.initIo(writer, file);
    // Written while the program runs, so speed beats size: the fastest zlib level, and no row
    // filter, which on a chart's flat areas is both quicker and smaller than the others at that
    // level (bench_snapshot).
    png.setCompressionLevel(writer, 1);
    png.setFilter(writer, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png.setIhdr(writer, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB,
                PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png.writeInfo(writer, info);
    for (int y = 0; y < kScreenHeight; ++y)
        png.writeRow(writer, rgb.data() + static_cast<std::size_t>(y) * kScreenWidth * 3);
    png.writeEnd(writer, nullptr);
    png.destroyWriteStruct(&writer, &info);
    return true;
}

}  // namespace

bool WriteFramePng(const Frame& frame, const std::string& path, std::string* why) {
    const PngLibrary* png = LoadPngLibrary(why);
    if (png == nullptr)
        return false;
    std::vector<png_byte> rgb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
    for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
        const Rgb888 c = WidenRgb565(frame.pixels[i]);
        rgb[i * 3] = c.r;
        rgb[i * 3 + 1] = c.g;
        rgb[i * 3 + 2] = c.b;
    }
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    const auto failed = [&](const char* reason) {
        if (why != nullptr)
            *why = reason;
        return false;
    };
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return failed(std::strerror(errno));
    const bool encoded = EncodeTo(*png, file, rgb);
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    if (!encoded || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        std::remove(temporary.c_str());
        return failed(!encoded  ? "libpng could not encode it"
                      : !closed ? std::strerror(closeError)
                                : std::strerror(renameError));
    }
    return true;
}

HeadlessHost::HeadlessHost(std::string snapshotPath) : m_snapshotPath(std::move(snapshotPath)) {}

std::uint64_t HeadlessHost::FrameCount() const {
    std::lock_guard guard(m_mutex);
    return m_frameCount;
}

std::optional<Frame> HeadlessHost::LastFrame() const {
    std::lock_guard guard(m_mutex);
    return m_lastFrame;
}

bool HeadlessHost::OpenWindow(const WindowDescription&) {
    return true;
}

void HeadlessHost::CloseWindow() {}

void HeadlessHost::Present(FramePixels pixels) {
    {
        std::lock_guard guard(m_mutex);
        ++m_frameCount;
        if (!m_lastFrame)
            m_lastFrame.emplace();
        std::copy(pixels.begin(), pixels.end(), m_lastFrame->pixels.begin());
    }
    if (m_snapshotPath.empty())
        return;
    // Writing takes a while; waits and wakes go on meanwhile.
    std::lock_guard writing(m_snapshotMutex);
    // An idle chart presents the same picture five times a second; the file already holds it.
    if (m_written && m_writtenInFile &&
        std::equal(pixels.begin(), pixels.end(), m_written->pixels.begin()))
        return;
    if (!m_written)
        m_written = std::make_unique<Frame>();
    std::copy(pixels.begin(), pixels.end(), m_written->pixels.begin());
    std::string why;
    m_writtenInFile = WriteFramePng(*m_written, m_snapshotPath, &why);
    if (m_writtenInFile)
        return;
    if (m_snapshotFailed)
        return;
    m_snapshotFailed = true;  // said once; the program goes on
    std::fprintf(stderr, "wavecycle: cannot write the snapshot %s%s%s\n", m_snapshotPath.c_str(),
                 why.empty() ? "" : ": ", why.c_str());
}

void HeadlessHost::WaitAndDispatch(std::chrono::milliseconds timeout, EventSink&) {
    std::unique_lock held(m_mutex);
    // A look without a wait needs no trip through the condition variable.
    if (timeout > std::chrono::milliseconds::zero()) {
        m_woken.wait_for(held, timeout, [this] { return m_wake; });
    }
    m_wake = false;
}

void HeadlessHost::Wake() {
    {
        std::lock_guard guard(m_mutex);
        m_wake = true;
    }
    m_woken.notify_all();
}

bool HeadlessHost::ShowMessageBox(const std::string&, const std::string&) {
    return false;
}

std::unique_ptr<Host> CreateHeadlessHost(std::string snapshotPath) {
    return std::make_unique<HeadlessHost>(std::move(snapshotPath));
}

}  // namespace host
