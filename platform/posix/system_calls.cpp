/*
 * Wraps descriptors, Unix sockets, lock files, polling and page faulting in small calls that
 * report failure by their result. UniqueFd owns a descriptor and closes it on each early return;
 * TryLockFile hands its descriptor on with Release once the lock is certain. The socket calls
 * share MakeAddress, which refuses a path that does not fit, and SetIoTimeouts is what lets
 * ReadLine and SendAll give up on a silent peer.
 */
#include "platform/posix/system_calls.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace posix {

namespace {

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    // Strictly shorter, so that the closing NUL copied below fits too: in Linux's 108 bytes that
    // leaves 107 for the path.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

UniqueFd::~UniqueFd() {
    if (m_fd >= 0)
        close(m_fd);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = other.Release();
    }
    return *this;
}

bool UniqueFd::Close() {
    // Gives up ownership before closing, so the destructor does not close the same number again,
    // which another thread may have been given by then.
    const int fd = Release();
    return fd < 0 || close(fd) == 0;
}

void SetIoTimeouts(int fd, int ms) {
    // 2500 ms becomes 2 s and 500000 µs; 0 sets no time-out at all.
    timeval timeout{ms / 1000, (ms % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

int PeerUid(int fd, int* pid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    if (pid != nullptr)
        *pid = credentials.pid;
    return static_cast<int>(credentials.uid);
}

bool ReadLine(int fd, std::string& line, std::size_t limit) {
    line.clear();
    char c;
    // The check comes before the read of the newline, so a line must be shorter than the limit:
    // with 4, "abc" passes and "abcd" fails with EMSGSIZE. Reading byte by byte leaves what
    // follows the newline in the socket.
    while (line.size() < limit) {
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ECONNRESET;  // the end, told apart from a time-out
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
    errno = EMSGSIZE;
    return false;
}

bool SendAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE that would by
        // default end the process.
        const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = ECONNRESET;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool SocketPathFits(const std::string& path) {
    sockaddr_un address;
    return MakeAddress(path, address);
}

bool BindUnix(int fd, const std::string& path) {
    sockaddr_un address;
    return MakeAddress(path, address) &&
           bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool ConnectUnix(int fd, const std::string& path) {
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return false;
    while (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

LockResult TryLockFile(const std::string& path, int* fd) {
    for (;;) {
        UniqueFd file(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (file.Get() < 0)
            return LockResult::Failed;
        if (flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
            return errno == EWOULDBLOCK ? LockResult::Busy : LockResult::Failed;
        struct stat mine{};
        struct stat named{};
        if (fstat(file.Get(), &mine) != 0)
            return LockResult::Failed;
        // The holder may unlink the file between our open and our flock; the lock would then sit
        // on a file without a name while another process locks a new one at the path. The same
        // device and inode show that this has not happened.
        if (lstat(path.c_str(), &named) == 0 && mine.st_dev == named.st_dev &&
            mine.st_ino == named.st_ino) {
            *fd = file.Release();
            return LockResult::Locked;
        }
        // Unlinked by its holder as it went: the file now at the path is the lock.
    }
}

int ReadPidFile(const std::string& path) {
    const UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    char text[16] = {};
    if (file.Get() < 0 || read(file.Get(), text, sizeof text - 1) <= 0)
        return 0;
    return std::atoi(text);
}

bool PollReadable(const int* fds, int count, std::chrono::nanoseconds* left) {
    constexpr int kMost = 4;
    pollfd polled[kMost];
    count = count < kMost ? count : kMost;
    for (int i = 0; i < count; ++i)
        polled[i] = pollfd{fds[i], POLLIN, 0};
    timespec time{};
    if (left != nullptr) {
        const auto whole = std::chrono::duration_cast<std::chrono::seconds>(*left);
        time.tv_sec = static_cast<time_t>(whole.count());
        time.tv_nsec = static_cast<long>((*left - whole).count());
    }
    // The raw call writes the time left back into `time`: woken after 0.5 s of 2 s, it holds 1.5
    // s.
    const long ready = syscall(SYS_ppoll, polled, static_cast<nfds_t>(count),
                               left != nullptr ? &time : nullptr, nullptr, std::size_t{0});
    if (left != nullptr)
        *left = std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    return ready != 0;
}

bool PrefaultWritable(void* start, std::size_t length) {
#ifdef MADV_POPULATE_WRITE
    if (length == 0)
        return true;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(start);
    // With 4096-byte pages, a start of 0x12345 and a length of 0x100 give 0x12000 and 0x445, so
    // the end stays the same.
    const std::uintptr_t first = from & ~(page - 1);  // madvise takes whole pages
    return madvise(reinterpret_cast<void*>(first), from + length - first, MADV_POPULATE_WRITE) == 0;
#else
    (void)start;
    (void)length;
    errno = ENOSYS;
    return false;
#endif
}

}  // namespace posix
