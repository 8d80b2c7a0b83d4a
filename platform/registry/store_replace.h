// Writing the store: its folder made and checked, the atomic replace of its file, and a copy of
// a file it cannot read kept aside before that file is replaced.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/registry/store_paths.h"
#include "platform/registry/store_result.h"

namespace platform::registry {

// Makes the folder and any missing folder above it (each 0700), and checks that it is the
// user's own and that no one else can write in it.
StoreResult MakePrivateFolder(const std::string& folder);

// A new file of a random name made privately in the target's folder, fsync, rename over the
// target, fsync of the folder. The new file has `mode`: the old file's, or 0600 for a new one.
// A hard link to the old file keeps the old text: the rename gives the name a new file.
StoreResult Replace(const SaveTarget& target, const std::string& text, mode_t mode);

// Copies the target to registry.reg.bad-<UTC time>[-n] in the store's folder, synced, and sets
// `copy` to its path. Beside a link, not its target: that is where the user looks.
StoreResult CopyAside(const StorePaths& paths, const SaveTarget& target, std::string& copy);

}  // namespace platform::registry
