#include "platform/host/headless/headless_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/headless/png_library.h"
#include "platform/host/private_file.h"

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
    const auto failed = [&](const char* reason) {
        if (why != nullptr)
            *why = reason;
        return false;
    };
    // Made privately beside the picture and renamed over it: in a folder others can write, no
    // planted link or guessed name turns the write onto another file.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return failed(std::strerror(errno));
    struct FolderCloser {
        int fd;
        ~FolderCloser() { ::close(fd); }
    } closer{folderFd};
    // A picture replaced keeps its mode; a new one is the user's alone.
    struct stat old{};
    const mode_t mode =
        ::fstatat(folderFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)
            ? old.st_mode & 07777
            : 0600;
    std::string temporary;
    const int fd = CreatePrivateFile(folderFd, name + ".tmp-", 0600, temporary);
    if (fd < 0)
        return failed(std::strerror(errno));
    std::FILE* file = ::fchmod(fd, mode) == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        const int openError = errno;
        ::close(fd);
        ::unlinkat(folderFd, temporary.c_str(), 0);
        return failed(std::strerror(openError));
    }
    const bool encoded = EncodeTo(*png, file, rgb);
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    if (!encoded || !closed ||
        ::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) {
        const int renameError = errno;
        ::unlinkat(folderFd, temporary.c_str(), 0);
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
