// The system calls the platform needs, each wrapped once: an owning descriptor, EINTR-safe
// reads and writes with time-outs, Unix sockets by path, lock files, memory faulted in ahead.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace posix {

class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    int Get() const { return m_fd; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // close() reports delayed write errors, so a write path closes explicitly (errno set).
    bool Close();

  private:
    int m_fd;
};

// Sends and receives on `fd` give up after `ms`.
void SetIoTimeouts(int fd, int ms);
// The user id of the socket's peer (-1 when unknown), and its pid.
int PeerUid(int fd, int* pid);
// One line, without its newline; false at the end (errno ECONNRESET), an error, a time-out
// (EAGAIN) or past `limit`.
bool ReadLine(int fd, std::string& line, std::size_t limit);
bool SendAll(int fd, const std::string& text);
// False for a path longer than a socket's address holds (107 bytes), as for any failure.
bool SocketPathFits(const std::string& path);
bool BindUnix(int fd, const std::string& path);
bool ConnectUnix(int fd, const std::string& path);

enum class LockResult { Locked, Busy, Failed };
// An exclusive lock on the file at `path` (made 0600 when missing, never through a link);
// Busy while another process holds it. A file its holder unlinked meanwhile is taken again.
LockResult TryLockFile(const std::string& path, int* fd);
// The pid written at the start of the file, or 0.
int ReadPidFile(const std::string& path);

// Waits until one of the `count` (at most 4) descriptors is readable or hung up, a signal
// comes, or the time in *left passes (null: no time-out); false only at the time-out. *left is
// then the time not slept, as the kernel's ppoll counts it: the C library's wrapper would hide
// that, and a caller that must go on waiting need not read the clock.
bool PollReadable(const int* fds, int count, std::chrono::nanoseconds* left);

// Has the kernel fault in the pages of [start, start + length) writable now, in one call and
// without changing a byte (MADV_POPULATE_WRITE); false where it cannot (a kernel before 5.14,
// memory not mapped writable).
bool PrefaultWritable(void* start, std::size_t length);

}  // namespace posix
