// A new file made privately beside the file it will replace: a name no one can guess, created
// only if nothing (a file, a planted link) is there already, and never through a link.
#pragma once

#include <sys/types.h>

#include <string>

namespace posix {

// Creates `<prefix><random>` in the folder open as `folderFd` with O_CREAT | O_EXCL |
// O_NOFOLLOW and `mode`, for writing; returns the descriptor and sets `name` (relative to the
// folder), or returns -1 with errno set.
int CreatePrivateFile(int folderFd, const std::string& prefix, mode_t mode, std::string& name);

}  // namespace posix
