#include "platform/registry/store_batch.h"

#include <memory>
#include <string>

#include "platform/registry/store_read.h"
#include "platform/registry/store_transaction.h"
#include "platform/registry_store.h"

struct platform::RegistryWriteBatch::State {
    registry::StoreResult failure;  // why the batch cannot be written: Begin's, or a call's
    registry::Transaction transaction;
    bool nested = false;  // inside another batch of this thread, which does the work
};

struct platform::RegistryReadSnapshot::State {
    RegistryStoreStatus status;
    registry::StoreResult failure;  // Failed: what every read returns
    registry::StorePaths paths;
    registry::Document document;
    bool nested = false;
};

namespace platform::registry {
namespace {

// A batch and a snapshot belong to the thread that made them: the registry calls take no
// handle for them, so the calls on that thread find them here.
thread_local RegistryWriteBatch::State* t_batch = nullptr;
thread_local RegistryReadSnapshot::State* t_snapshot = nullptr;
// LastRegistryWriteError's words: the calls return only a code, so each write call's end keeps
// its failure's reason here for its caller; nothing in the store reads it back.
thread_local std::string t_lastWriteError;

RegistryWriteBatch::State* BatchFor(const StorePaths& paths) {
    return t_batch != nullptr && t_batch->transaction.Paths() == paths ? t_batch : nullptr;
}

}  // namespace

StoreResult LoadStore(const StorePaths& paths, Document& scratch, const Document*& document) {
    if (RegistryWriteBatch::State* batch = BatchFor(paths)) {
        if (!batch->failure.Ok()) {
            return batch->failure;
        }
        document = &batch->transaction.document;
        return {};
    }
    if (t_snapshot != nullptr && t_snapshot->paths == paths) {
        if (!t_snapshot->failure.Ok()) {
            return t_snapshot->failure;
        }
        document = &t_snapshot->document;
        return {};
    }
    StoreRead read = ReadStore(paths.file);
    if (read.found == RegistryStoreStatus::Found::Failed) {
        return read.failure;
    }
    scratch = std::move(read.document);
    document = &scratch;
    return {};
}

StoreResult UpdateStore(const StorePaths& paths, detail::FunctionRef<bool(Document&)> edit) {
    if (RegistryWriteBatch::State* batch = BatchFor(paths)) {
        if (!batch->failure.Ok()) {
            return batch->failure;
        }
        batch->transaction.changed =
            edit(batch->transaction.document) || batch->transaction.changed;
        return {};
    }
    Transaction transaction;
    StoreResult result = transaction.Begin(paths);
    if (!result.Ok()) {
        return result;
    }
    transaction.changed = edit(transaction.document);
    return transaction.Commit();
}

LONG EndWriteCall(const StoreResult& result) {
    if (result.Ok()) {
        t_lastWriteError.clear();
        return ERROR_SUCCESS;
    }
    t_lastWriteError = result.Reason();
    if (t_batch != nullptr && t_batch->failure.Ok()) {
        t_batch->failure = result;
    }
    return result.Code();
}

}  // namespace platform::registry

namespace platform {

std::string LastRegistryWriteError() {
    return registry::t_lastWriteError;
}

RegistryWriteBatch::RegistryWriteBatch() : m_state(std::make_unique<State>()) {
    if (registry::t_batch != nullptr) {
        m_state->nested = true;
        return;
    }
    registry::t_batch = m_state.get();
    registry::StorePaths paths;
    m_state->failure = registry::ResolveStorePaths(paths);
    if (m_state->failure.Ok()) {
        m_state->failure = m_state->transaction.Begin(paths);
    }
}

RegistryWriteBatch::~RegistryWriteBatch() {
    if (registry::t_batch == m_state.get()) {
        registry::t_batch = nullptr;
    }
}

bool RegistryWriteBatch::Commit() {
    if (m_state->nested) {
        return registry::t_batch == nullptr || registry::t_batch->failure.Ok();
    }
    if (registry::t_batch != m_state.get()) {
        return m_state->failure.Ok();  // committed already
    }
    registry::t_batch = nullptr;  // calls after this one write on their own
    if (m_state->failure.Ok()) {
        m_state->failure = m_state->transaction.Commit();
    }
    registry::EndWriteCall(m_state->failure);
    m_state->transaction = registry::Transaction{};  // the lock goes now
    return m_state->failure.Ok();
}

RegistryReadSnapshot::RegistryReadSnapshot() : m_state(std::make_unique<State>()) {
    m_state->nested = registry::t_snapshot != nullptr;
    if (!registry::ResolveStorePaths(m_state->paths).Ok()) {
        return;  // no home: nothing stored; the calls fail as they always do
    }
    registry::StoreRead read = registry::ReadStore(m_state->paths.file);
    m_state->status.found = read.found;
    m_state->status.file = m_state->paths.file;
    m_state->status.reason = std::move(read.reason);
    m_state->failure = std::move(read.failure);
    m_state->document = std::move(read.document);
    if (!m_state->nested) {
        registry::t_snapshot = m_state.get();
    }
}

RegistryReadSnapshot::~RegistryReadSnapshot() {
    if (registry::t_snapshot == m_state.get()) {
        registry::t_snapshot = nullptr;
    }
}

const RegistryStoreStatus& RegistryReadSnapshot::Status() const {
    return m_state->status;
}

std::string KeepUnreadableRegistryStore(std::string& reason) {
    reason.clear();
    registry::StorePaths paths;
    registry::StoreResult result = registry::ResolveStorePaths(paths);
    std::string copy;
    if (result.Ok()) {
        // Inside this thread's batch its transaction holds the lock already.
        if (RegistryWriteBatch::State* batch = registry::BatchFor(paths)) {
            result = batch->failure.Ok() ? batch->transaction.KeepUnreadable(copy) : batch->failure;
        } else {
            registry::Transaction transaction;
            result = transaction.Begin(paths);
            if (result.Ok()) {
                result = transaction.KeepUnreadable(copy);
            }
        }
    }
    if (!result.Ok()) {
        reason = result.Reason();
        return {};
    }
    return copy;
}

}  // namespace platform
