#include "platform/registry/store_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix/home_folder.h"
#include "platform/registry_store.h"

namespace platform::registry {

StoreResult ResolveStorePaths(StorePaths& paths) {
    std::string config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        config = xdg;
    } else {
        std::string home = posix::HomeFolder();
        if (home.empty()) {
            return StoreResult::Because(ErrnoText(ENOENT) +
                                            " (no home folder: HOME is not set and the user has "
                                            "no password entry)",
                                        ERROR_PATH_NOT_FOUND);
        }
        config = home + "/.config";
    }
    while (config.size() > 1 && config.back() == '/') {
        config.pop_back();
    }
    paths.folder = config + "/wavecycle";
    paths.file = paths.folder + "/registry.reg";
    paths.lock = paths.file + ".lock";
    return {};
}

StoreResult ResolveSaveTarget(const StorePaths& paths, SaveTarget& target) {
    target = SaveTarget{paths.file, paths.folder};
    struct stat st{};
    if (::lstat(paths.file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return {};  // a missing file is made; anything else shows when it is read
    }
    char* resolved = ::realpath(paths.file.c_str(), nullptr);
    if (resolved == nullptr) {
        if (errno == ENOENT) {
            return StoreResult::Because(std::string(kLinkToNothing), ERROR_CANTWRITE);
        }
        return StoreResult::FromErrno(errno, ERROR_CANTWRITE);
    }
    target.file = resolved;
    std::free(resolved);
    std::size_t slash = target.file.rfind('/');
    target.folder = slash == 0 ? std::string("/") : target.file.substr(0, slash);
    return {};
}

}  // namespace platform::registry

namespace platform {

std::string RegistryStoreFile() {
    registry::StorePaths paths;
    return registry::ResolveStorePaths(paths).Ok() ? paths.file : std::string{};
}

}  // namespace platform
