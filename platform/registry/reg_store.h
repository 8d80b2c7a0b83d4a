// The registry file on disk: where it lives, reading it, and replacing it atomically under an
// advisory lock; and the calling thread's write batch and read snapshot, which make many calls
// one read or one replace.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/coredll.h"
#include "platform/registry/reg_file.h"

namespace platform::registry {

struct StorePaths {
    std::string folder;  // .../wavecycle
    std::string file;    // registry.reg
    std::string lock;    // registry.reg.lock: the file itself is replaced, so it cannot be locked

    bool operator==(const StorePaths&) const = default;
};

// From $XDG_CONFIG_HOME (when absolute), else $HOME/.config, else the password entry's home.
LONG ResolveStorePaths(StorePaths& paths);

// The store as read at one moment.
struct StoreRead {
    enum class State { Missing, Readable, Unreadable };
    State state = State::Missing;
    Document document;  // empty unless Readable
    std::string why;    // Unreadable: what is wrong with the text
};

// A missing file is Missing; a file that exists but cannot be opened or read is an error, and
// so is a link to nothing (it is not "no file": a save through it fails).
LONG ReadStore(const StorePaths& paths, StoreRead& read);

// The store as it is now: `document` points to the open batch's or snapshot's contents when the
// calling thread has one for these paths, else to `scratch`, read from the file. A file that
// cannot be read at all is an empty store.
LONG LoadStore(const StorePaths& paths, Document& scratch, const Document*& document);

// Read-modify-write under the lock. `edit` returns an error code and sets `changed`; only a
// changed store is written. A file that cannot be read at all is copied aside first. A file
// that is a symbolic link is written through to its target and stays a link; a link to
// nothing is a failed write. The new file is made privately (a random name, never through a
// link) in the target's folder and keeps the old file's mode (0600 when new); a folder the
// user does not own or others can write, and a file without its owner's write bit, are not
// written, and the failure says why. Inside the calling thread's batch for these paths, the edit
// goes to the batch's contents and the file is written when the batch is committed.
LONG UpdateStore(const StorePaths& paths, const std::function<LONG(Document&, bool&)>& edit);

// Why the calling thread's calls fail: each write call starts with BeginCall and ends with
// EndWriteCall, which keeps the reason for LastRegistryWriteError.
void BeginCall();
LONG EndWriteCall(LONG rc);

}  // namespace platform::registry
