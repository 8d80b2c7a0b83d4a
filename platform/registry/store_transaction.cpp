#include "platform/registry/store_transaction.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/posix/file_io.h"
#include "platform/registry/store_faults.h"
#include "platform/registry/store_read.h"
#include "platform/registry/store_replace.h"

namespace platform::registry {
namespace {

// How long a write waits for another process's lock on the store.
constexpr std::chrono::seconds kLockWait{5};

FileIdentity IdentityOf(const struct stat& st) {
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The unreadable file this process last copied aside, so the save that follows does not copy
// it a second time.
std::mutex g_keptMutex;
FileIdentity g_kept;

StoreResult LockFailure(const std::string& lock, int error) {
    if (error == ELOOP) {
        return StoreResult::Because(
            "the lock file " + lock + " is a symbolic link (remove it; a save makes a new one)",
            ERROR_CANTWRITE);
    }
    if (error == EISDIR) {
        return StoreResult::Because(
            "the lock file " + lock + " is a folder (remove it; a save makes a new one)",
            ERROR_CANTWRITE);
    }
    return StoreResult::On("the lock file " + lock, error, ERROR_CANTWRITE);
}

}  // namespace

bool FileIdentity::operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
}

StoreResult Transaction::Begin(const StorePaths& paths) {
    m_paths = paths;
    StoreResult result = MakePrivateFolder(paths.folder);
    if (!result.Ok()) {
        return result;
    }
    if (!Injected(Step::Lock)) {
        m_lock = posix::UniqueFd(posix::OpenFile(paths.lock, O_RDWR | O_CREAT | O_NOFOLLOW, 0600));
    }
    if (m_lock.Get() < 0) {
        return LockFailure(paths.lock, errno);
    }
    // flock, not fcntl: its locks belong to the open file, so threads of one process exclude
    // each other too. Released when the descriptor closes, or when the process dies. Waited for
    // a bounded time: a writer stopped while it holds it must not hold up every other one
    // without a word.
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(m_lock.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return StoreResult::FromErrno(errno, ERROR_CANTWRITE);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return StoreResult::Because("another process has held its lock " + paths.lock +
                                            " for " + std::to_string(kLockWait.count()) + " s",
                                        ERROR_CANTWRITE);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result = ResolveSaveTarget(paths, m_target);
    if (!result.Ok()) {
        return result;
    }
    StoreRead read = ReadStore(m_target.file);
    using Found = RegistryStoreStatus::Found;
    if (read.found == Found::Failed) {
        return read.failure;  // never write over a file we could not read
    }
    if (read.found != Found::Missing) {
        m_mode = read.attributes.st_mode & 07777;
        m_readOnly = (read.attributes.st_mode & S_IWUSR) == 0;
    }
    m_unreadable = read.found == Found::Unreadable;
    if (m_unreadable) {
        m_identity = IdentityOf(read.attributes);
    }
    document = std::move(read.document);
    return {};
}

StoreResult Transaction::KeepUnreadable(std::string& copy) {
    copy.clear();
    if (!m_unreadable) {
        return {};
    }
    StoreResult result = CopyAside(m_paths, m_target, copy);
    if (result.Ok()) {
        std::lock_guard<std::mutex> lock(g_keptMutex);
        g_kept = m_identity;
    }
    return result;
}

StoreResult Transaction::Commit() {
    if (!changed) {
        return {};
    }
    std::string text = Serialize(document);
    // Past the limit the store could not read its own file back: the old file stays.
    if (text.size() > kMaxFileBytes) {
        return StoreResult::Because("the file would grow past its limit of 1 MiB", ERROR_CANTWRITE);
    }
    // The user took the write bit away to keep the file as it is.
    if (m_readOnly) {
        return StoreResult::Because(
            m_target.file == m_paths.file
                ? "the file is read-only (it has no write bit)"
                : "the file it links to, " + m_target.file + ", is read-only (it has no write bit)",
            ERROR_ACCESS_DENIED);
    }
    if (m_unreadable) {
        bool kept;
        {
            std::lock_guard<std::mutex> lock(g_keptMutex);
            kept = g_kept == m_identity;
        }
        std::string copy;
        if (!kept) {
            StoreResult result = CopyAside(m_paths, m_target, copy);
            if (!result.Ok()) {
                return result;
            }
        }
    }
    return Replace(m_target, text, m_mode);
}

}  // namespace platform::registry
