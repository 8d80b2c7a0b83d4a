#include "platform/host/headless/headless_host.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/png/png_library.h"
#include "platform/host/png/png_writer.h"

namespace host {

bool WriteFramePng(const Frame& frame, const std::string& path, std::string* why) {
    const auto failed = [&](const std::string& reason) {
        if (why != nullptr)
            *why = reason;
        return false;
    };
    // Loaded first, so that a missing libpng leaves no file behind.
    std::string encodeWhy;
    if (LoadPngLibrary(&encodeWhy) == nullptr)
        return failed(encodeWhy);
    const std::string temporary = path + ".tmp-" + std::to_string(getpid());
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr)
        return failed(std::strerror(errno));
    const bool encoded = EncodeFramePng(file, FramePixels(frame.pixels), 1, &encodeWhy);
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    if (!encoded || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        std::remove(temporary.c_str());
        return failed(!encoded  ? encodeWhy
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

Host::Saved HeadlessHost::SaveScreen(const std::string& path, std::string* why) {
    const std::optional<Frame> frame = LastFrame();
    if (!frame) {
        if (why != nullptr)
            *why = "nothing has been drawn yet";
        return Saved::Failed;
    }
    const NewFile written = WriteNewPng(
        path, kScreenWidth, kScreenHeight,
        [&](int y, std::uint8_t* rgb) {
            for (int x = 0; x < kScreenWidth; ++x) {
                const Rgb888 c = WidenRgb565(frame->At(x, y));
                *rgb++ = c.r;
                *rgb++ = c.g;
                *rgb++ = c.b;
            }
        },
        why);
    return written == NewFile::Written  ? Saved::Written
           : written == NewFile::Exists ? Saved::Exists
                                        : Saved::Failed;
}

bool HeadlessHost::ShowMessageBox(const std::string&, const std::string&) {
    return false;
}

std::unique_ptr<Host> CreateHeadlessHost(std::string snapshotPath) {
    return std::make_unique<HeadlessHost>(std::move(snapshotPath));
}

}  // namespace host
