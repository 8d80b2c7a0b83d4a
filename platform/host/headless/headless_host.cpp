/*
 * Keeps the latest presented frame in memory and mirrors it to a PNG file, standing in for a
 * window on a machine without a desktop. Present copies the pixels under one mutex, then, given a
 * snapshot path, passes them under a second mutex to WriteFramePng, which replaces the picture by
 * rename. LastFrame and SaveScreen work from copies of the stored frame, so they need a Present
 * first. WaitAndDispatch and Wake share just an atomic flag, which carries a wake over to a wait
 * that starts later.
 */
#include "platform/host/headless/headless_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/png/png_library.h"
#include "platform/host/png/png_writer.h"
#include "platform/posix/deadline.h"
#include "platform/posix/futex.h"
#include "platform/posix/private_file.h"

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
    // Made privately beside the picture and renamed over it: in a folder others can write, no
    // planted link or guessed name turns the write onto another file.
    const std::size_t slash = path.rfind('/');
    // "shot.png" gives ".", "/shot.png" gives "/", and "out/shot.png" gives "out".
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Held open to the end, so that the create, the rename and the unlink act in the same
    // directory even if its path is renamed meanwhile.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return failed(std::strerror(errno));
    struct FolderCloser {
        int fd;
        ~FolderCloser() { ::close(fd); }
    } closer{folderFd};
    // A picture replaced keeps its mode; a new one is the user's alone.
    struct stat old{};
    // A symbolic link at the name is not followed and not a regular file, so it counts as new, and
    // the rename replaces the link itself, not its target.
    const mode_t mode =
        ::fstatat(folderFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)
            ? old.st_mode & 07777
            : 0600;
    std::string temporary;
    const int fd = posix::CreatePrivateFile(folderFd, name + ".tmp-", 0600, temporary);
    if (fd < 0)
        return failed(std::strerror(errno));
    // After a successful fdopen the stream owns the descriptor and fclose closes it; until then it
    // must be closed by hand.
    std::FILE* file = ::fchmod(fd, mode) == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        // Saved first, since close and unlinkat may overwrite errno.
        const int openError = errno;
        ::close(fd);
        ::unlinkat(folderFd, temporary.c_str(), 0);
        return failed(std::strerror(openError));
    }
    const bool encoded = EncodeFramePng(file, FramePixels(frame.pixels), 1, &encodeWhy);
    // Closed even when encoding failed, to release the descriptor. Buffered bytes may reach the
    // disk only here, so a full disk can first show up as a failed close.
    const bool closed = std::fclose(file) == 0;
    const int closeError = errno;
    // The rename is tried only after a complete write, so on failure the earlier picture stays as
    // it was.
    if (!encoded || !closed ||
        ::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) {
        const int renameError = errno;
        ::unlinkat(folderFd, temporary.c_str(), 0);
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
        // Released before the file is written, so FrameCount and LastFrame need not wait for the
        // disk.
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
    // After a failure the flag is false, so even an unchanged picture is tried again at the next
    // Present.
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
    // A look without a wait takes no system call.
    if (timeout > std::chrono::milliseconds::zero()) {
        // A fixed end time, so a wakeup that leaves the flag at 0 does not lengthen the wait.
        const posix::Deadline deadline = posix::DeadlineAfter(timeout);
        while (m_wake.load() == 0 && std::chrono::steady_clock::now() < deadline) {
            posix::WaitWhileEqual(m_wake, 0, deadline);
        }
    }
    // Also reached on a timeout or a zero wait. Several wakes before this point count as one.
    m_wake.store(0);
}

void HeadlessHost::Wake() {
    // Set before waking: a sleeper woken first could still read 0 and sleep again.
    m_wake.store(1);
    posix::WakeAll(m_wake);
}

Host::Saved HeadlessHost::SaveScreen(const std::string& path, std::string* why) {
    // A copy, so a Present during the encoding cannot mix two pictures.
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
