// The folder of the single-instance files: $XDG_RUNTIME_DIR/wavecycle, or /tmp/wavecycle-<uid>
// when that is unset. It must be a folder of this user that nobody else may enter; where that
// name is taken by someone else (a folder, a link or a file another user made first in /tmp),
// the folder is made under the user's own cache folder instead, and one line says which and
// why: the one-copy check never goes off for what another user put in a shared folder.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/internal.h"
#include "platform/posix/home_folder.h"

namespace platform::detail {

namespace {

// "" when `path` is this user's private folder (made 0700 when missing and `make`), else why not.
std::string WhyNotPrivate(const std::string& path, bool make) {
    if (make && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string("it cannot be made: ") + std::strerror(errno);
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0)
        return make ? std::string(std::strerror(errno)) : std::string("it does not exist");
    if (S_ISLNK(info.st_mode))
        return "it is a symbolic link";
    if (!S_ISDIR(info.st_mode))
        return "it is not a folder";
    if (info.st_uid != geteuid())
        return "it belongs to user " + std::to_string(info.st_uid);
    if ((info.st_mode & 077) != 0)
        return "others may enter it";
    return {};
}

// Each folder of the chain made 0700 where missing (an existing one is left as it is).
std::string CacheFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string home = posix::HomeFolder();
    std::string base;
    if (cache != nullptr && cache[0] == '/')
        base = cache;
    else if (!home.empty())
        base = home + "/.cache";
    else
        return {};
    mkdir(base.c_str(), 0700);
    mkdir((base + "/wavecycle").c_str(), 0700);
    return base + "/wavecycle/runtime";
}

std::atomic<bool> g_warned{false};

void SayOnce(const std::string& line) {
    if (!g_warned.exchange(true))
        std::fprintf(stderr, "wavecycle: %s\n", line.c_str());
}

std::string BaseFolder(bool make) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string first = runtime != nullptr && runtime[0] == '/'
                                  ? std::string(runtime) + "/wavecycle"
                                  : "/tmp/wavecycle-" + std::to_string(geteuid());
    const std::string why = WhyNotPrivate(first, make);
    if (why.empty() || (!make && why == "it does not exist"))
        return why.empty() ? first : std::string();
    const std::string other = CacheFolder();
    const std::string whyOther = other.empty() ? "no home folder" : WhyNotPrivate(other, make);
    if (whyOther.empty()) {
        SayOnce(first + " is not a private folder of this user (" + why +
                "); the one-copy check uses " + other + " instead");
        return other;
    }
    SayOnce("no private folder for the one-copy check: " + first + " (" + why + ") nor " +
            (other.empty() ? std::string("a cache folder") : other) + " (" + whyOther +
            "); going on without it");
    return {};
}

}  // namespace

std::string RuntimeFolder(const std::string& space, bool make) {
    std::string folder = BaseFolder(make);
    if (folder.empty() || space.empty())
        return folder;
    folder += "/device-" + space;
    return WhyNotPrivate(folder, make).empty() ? folder : std::string();
}

// A test device's folder, then the base, each only once empty, so nothing collects.
void RemoveEmptyRuntimeFolders(const std::string& space) {
    const std::string base = BaseFolder(false);
    if (base.empty())
        return;
    if (!space.empty())
        rmdir((base + "/device-" + space).c_str());
    rmdir(base.c_str());
}

}  // namespace platform::detail
