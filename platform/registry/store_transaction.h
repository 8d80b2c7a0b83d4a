// One read-modify-write of the store's file: its lock held from Begin until the object is gone,
// the file read once, and at most one replace.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

#include "platform/posix/system_calls.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/store_paths.h"
#include "platform/registry/store_result.h"

namespace platform::registry {

// A file as it stood when it was read: while none of this changes, neither did its bytes.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity& o) const;
};

class Transaction {
  public:
    // Makes the store's folder, takes the lock (waiting a bounded time for another holder) and
    // reads the file. A file that cannot be read is a failure: nothing is written over it.
    StoreResult Begin(const StorePaths& paths);

    // Copies an unreadable file aside now; `copy` stays "" for a readable one.
    StoreResult KeepUnreadable(std::string& copy);

    // Writes the document when it changed, with one atomic replace; a file that cannot be read
    // at all is copied aside first (unless this process kept it already).
    StoreResult Commit();

    const StorePaths& Paths() const { return m_paths; }

    Document document;
    bool changed = false;

  private:
    StorePaths m_paths;
    posix::UniqueFd m_lock;
    SaveTarget m_target;
    bool m_unreadable = false;
    bool m_readOnly = false;
    mode_t m_mode = 0600;
    FileIdentity m_identity;
};

}  // namespace platform::registry
