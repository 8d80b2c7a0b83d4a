/*
 * Draws random names and tries each with an exclusive create until one is new, giving up after 100
 * attempts.
 */
#include "platform/posix/private_file.h"

#include <fcntl.h>
#include <sys/random.h>

#include <cerrno>

namespace posix {

int CreatePrivateFile(int folderFd, const std::string& prefix, mode_t mode, std::string& name) {
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr int kTries = 100;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        unsigned char random[12];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        name = prefix;
        for (unsigned char r : random) {
            // sizeof counts the closing NUL, so the divisor is 62 and the index stays within the
            // letters.
            name += kLetters[r % (sizeof kLetters - 1)];
        }
        const int fd = ::openat(folderFd, name.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        // A taken name or a signal leads to a fresh name; other errors end the search with errno
        // kept.
        if (fd >= 0 || (errno != EEXIST && errno != EINTR)) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace posix
