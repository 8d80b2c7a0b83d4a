// The registry file on disk: where it lives, reading it, and replacing it atomically under an
// advisory lock.
#pragma once

#include <functional>
#include <string>

#include "platform/coredll.h"
#include "platform/registry/reg_file.h"

namespace platform::registry {

struct StorePaths {
    std::string folder;  // .../wavecycle
    std::string file;    // registry.reg
    std::string lock;    // registry.reg.lock: the file itself is replaced, so it cannot be locked
    std::string temp;    // registry.reg.tmp, the lock holder's (a link's is beside its target)
};

// From $XDG_CONFIG_HOME (when absolute), else $HOME/.config, else the password entry's home.
LONG ResolveStorePaths(StorePaths& paths);

// The store as it is now. A missing file, and one that cannot be read at all, is an empty
// store; a file that exists but cannot be opened or read is an error.
LONG LoadStore(const StorePaths& paths, Document& document);

// Read-modify-write under the lock. `edit` returns an error code and sets `changed`; only a
// changed store is written. A file that cannot be read at all is copied aside first. A file
// that is a symbolic link is written through to its target and stays a link; a link to
// nothing is a failed write.
LONG UpdateStore(const StorePaths& paths, const std::function<LONG(Document&, bool&)>& edit);

}  // namespace platform::registry
