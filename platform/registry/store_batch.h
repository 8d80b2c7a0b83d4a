// The store as the registry calls reach it: through the calling thread's write batch or read
// snapshot (platform/registry_store.h) when it has one for these paths, else the file itself.
#pragma once

#include "platform/coredll.h"
#include "platform/function_ref.h"
#include "platform/registry/reg_file.h"
#include "platform/registry/store_paths.h"
#include "platform/registry/store_result.h"

namespace platform::registry {

// The store as it is now: `document` points to the open batch's or snapshot's contents when the
// calling thread has one for these paths, else to `scratch`, read from the file. A file that is
// not a store reads as an empty store; one that cannot be read at all is a failure.
StoreResult LoadStore(const StorePaths& paths, Document& scratch, const Document*& document);

// Read-modify-write under the lock. `edit` changes the document and says whether it did; only a
// changed store is written. A file that cannot be read at all is copied aside first. A file
// that is a symbolic link is written through to its target and stays a link; a link to
// nothing is a failed write. The new file is made privately (a random name, never through a
// link) in the target's folder and keeps the old file's mode (0600 when new); a folder the
// user does not own or others can write, and a file without its owner's write bit, are not
// written, and the failure says why. Inside the calling thread's batch for these paths, the edit
// goes to the batch's contents and the file is written when the batch is committed.
StoreResult UpdateStore(const StorePaths& paths, detail::FunctionRef<bool(Document&)> edit);

// How a write call ended, as it returns it: its reason is kept for LastRegistryWriteError, and
// a failure fails the calling thread's batch, whose set would lack that value.
LONG EndWriteCall(const StoreResult& result);

}  // namespace platform::registry
