// Reading the store's file: what is at its path, and its contents.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/registry/reg_file.h"
#include "platform/registry/store_result.h"
#include "platform/registry_store.h"

namespace platform::registry {

// The store as read at one moment.
struct StoreRead {
    RegistryStoreStatus::Found found = RegistryStoreStatus::Found::Missing;
    Document document;         // Readable only
    StoreResult failure;       // Failed: what the calls return, and why
    std::string reason;        // Unreadable: what is wrong with the text; Failed: the failure's
    struct stat attributes{};  // the file's as opened: Readable and Unreadable only
};

// A missing file is Missing; a file that exists but cannot be opened or read is Failed, and so
// is a link to nothing (it is not "no file": a save through it fails). Reads at most
// kMaxFileBytes + 1 bytes: anything bigger is not a file this store made.
StoreRead ReadStore(const std::string& file);

}  // namespace platform::registry
