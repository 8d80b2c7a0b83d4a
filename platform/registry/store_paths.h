// Where the store's file lives, and where a save of it goes.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry/store_result.h"

namespace platform::registry {

struct StorePaths {
    std::string folder;  // .../wavecycle
    std::string file;    // registry.reg
    std::string lock;    // registry.reg.lock: the file itself is replaced, so it cannot be locked

    bool operator==(const StorePaths&) const = default;
};

// From $XDG_CONFIG_HOME (when absolute), else $HOME/.config, else the password entry's home.
StoreResult ResolveStorePaths(StorePaths& paths);

// Where a save goes. A store kept as a symbolic link (say into a dotfiles folder) is saved
// through it: the new file is made beside the link's final target and renamed over that, so the
// link stays a link and the rename stays within the target's file system.
struct SaveTarget {
    std::string file;
    std::string folder;
};

// A link to nothing is a failed write: the user meant it to lead somewhere.
StoreResult ResolveSaveTarget(const StorePaths& paths, SaveTarget& target);

// Why a link to nothing is neither read nor written.
inline constexpr std::string_view kLinkToNothing =
    "No such file or directory (the file is a link to nothing)";

}  // namespace platform::registry
