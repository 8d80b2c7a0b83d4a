// Files through descriptors, each call retried when a signal interrupts it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace posix {

// open() with O_CLOEXEC added; -1 with errno set.
int OpenFile(const std::string& path, int flags, mode_t mode = 0);
// One read(): the bytes read, 0 at the end, -1 with errno set.
ssize_t ReadSome(int fd, char* buffer, std::size_t size);
// Appends what `fd` holds to `text` up to its end, or until `text` holds more than `limit`
// bytes, so a caller can tell a file past its limit from one at it; false with errno set.
bool ReadAll(int fd, std::string& text, std::size_t limit);
bool WriteAll(int fd, std::string_view data);
// fsync of a folder; a file system that cannot sync folders (EINVAL) is not a failure.
bool SyncFolder(int folderFd);

}  // namespace posix
