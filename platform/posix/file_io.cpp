/*
 * Wraps file descriptor calls so that an open, read or write broken off by a signal starts again,
 * and other errors reach the caller through errno.
 */
#include "platform/posix/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace posix {

int OpenFile(const std::string& path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t ReadSome(int fd, char* buffer, std::size_t size) {
    ssize_t n;
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

bool ReadAll(int fd, std::string& text, std::size_t limit) {
    char buffer[16384];
    // Text already in the string counts towards the limit, and since whole blocks are appended the
    // result can pass it by up to 16384 bytes.
    while (text.size() <= limit) {
        const ssize_t n = ReadSome(fd, buffer, sizeof buffer);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // write() may take fewer bytes than asked; the rest goes out in the next round.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool SyncFolder(int folderFd) {
    return ::fsync(folderFd) == 0 || errno == EINVAL;
}

}  // namespace posix
