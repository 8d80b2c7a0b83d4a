#include "platform/registry/reg_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/posix/home_folder.h"
#include "platform/posix/private_file.h"
#include "platform/registry/testing.h"
#include "platform/registry_store.h"

namespace platform::registry {
namespace {

using testing::Step;

#ifdef WAVECYCLE_TEST_HOOKS
constexpr int kKill = -1;  // the fault plan's "error" that ends the process instead

std::atomic<int> g_faultStep{-1};
std::atomic<int> g_faultError{0};

// True (with errno set) when the test seam asks this step to fail.
bool Injected(Step step) {
    int expected = static_cast<int>(step);
    if (g_faultStep.load() == expected && g_faultStep.compare_exchange_strong(expected, -1)) {
        if (g_faultError.load() == kKill) {
            ::raise(SIGKILL);
        }
        errno = g_faultError.load();
        return true;
    }
    return false;
}
#else
// The programs' build has no fault plan: every step runs.
constexpr bool Injected(Step) {
    return false;
}
#endif

// Why the calling thread's last step failed: an errno, or words of our own where no system
// call failed; and the reason of its last failed write call.
// How long a write waits for another process's lock on the store.
constexpr std::chrono::seconds kLockWait{5};

thread_local int t_lastErrno = 0;
thread_local std::string t_lastReason;
thread_local std::string t_lastWriteError;

LONG ErrorFromErrno(int error, LONG otherwise) {
    t_lastErrno = error;
    t_lastReason.clear();
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case ENOENT:
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return otherwise;
    }
}

LONG FailBecause(std::string reason, LONG code) {
    t_lastErrno = 0;
    t_lastReason = std::move(reason);
    return code;
}

std::string ErrnoText(int error) {
    char buffer[128];
    return ::strerror_r(error, buffer, sizeof buffer);  // the GNU form
}

// A failure of a file beside the store, which the words name: the store's line names only the
// store.
LONG FailOn(const std::string& what, int error, LONG otherwise) {
    LONG rc = ErrorFromErrno(error, otherwise);
    t_lastReason = what + ": " + ErrnoText(error);
    return rc;
}

// The words for the last failure, or for a code no step explained.
std::string ReasonText(LONG rc) {
    if (!t_lastReason.empty()) {
        return t_lastReason;
    }
    if (t_lastErrno != 0) {
        return ErrnoText(t_lastErrno);
    }
    if (rc == ERROR_INVALID_PARAMETER || rc == ERROR_INVALID_NAME) {
        return "the value was refused (error " + std::to_string(rc) + ")";
    }
    return "the file could not be written (error " + std::to_string(rc) + ")";
}

class Fd {
  public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    ~Fd() { Reset(); }
    int Get() const { return m_fd; }
    void Reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // close() reports delayed write errors, so a write path closes explicitly.
    bool Close() {
        int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int m_fd;
};

int OpenRetry(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Some file systems cannot sync a folder; that is not a failed write.
bool SyncFolder(int folder) {
    if (Injected(Step::SyncFolder)) {
        return false;
    }
    return ::fsync(folder) == 0 || errno == EINVAL;
}

bool SyncFolder(const std::string& folder) {
    Fd fd(OpenRetry(folder.c_str(), O_RDONLY | O_DIRECTORY));
    return fd.Get() >= 0 && SyncFolder(fd.Get());
}

// A folder the store writes in is the user's own and no one else can write in it: elsewhere a
// planted link or file (a registry.reg leading to another of the user's files) could turn a
// save onto something else.
LONG CheckPrivateFolder(int fd, const std::string& folder) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        return FailOn("the folder " + folder, errno, ERROR_CANTWRITE);
    }
    if (st.st_uid != ::geteuid()) {
        return FailBecause(
            "the folder " + folder + " belongs to another user, so nothing is written there",
            ERROR_ACCESS_DENIED);
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return FailBecause("the folder " + folder + " can be written by other users (mode " + mode +
                               "), so nothing is written there",
                           ERROR_ACCESS_DENIED);
    }
    return ERROR_SUCCESS;
}

// Temporary files left by writers that were killed (and the fixed name older versions used):
// the caller holds the lock, so none of them is in use. Only the user's own regular files go.
void RemoveStaleTemporaries(int folder, const std::string& name) {
    const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    DIR* dir = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        if (listing >= 0) {
            ::close(listing);
        }
        return;
    }
    const std::string fixed = name + ".tmp";
    const std::string random = fixed + "-";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view found = entry->d_name;
        if (found != fixed && !(found.size() > random.size() && found.starts_with(random))) {
            continue;
        }
        struct stat st{};
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
            ::unlinkat(folder, entry->d_name, 0);
        }
    }
    ::closedir(dir);
}

// Creates the folder and any missing folder above it, each 0700.
bool MakeFolders(const std::string& folder) {
    for (std::size_t pos = 1; pos <= folder.size(); ++pos) {
        if (pos != folder.size() && folder[pos] != '/') {
            continue;
        }
        std::string part = folder.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat st{};
    if (::stat(folder.c_str(), &st) != 0) {
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

enum class FileState { Missing, Read, TooBig };

const std::string kLinkToNothing = "No such file or directory (the file is a link to nothing)";

// Reads at most kMaxFileBytes + 1 bytes: anything bigger is not a file this store made.
LONG ReadWhole(const std::string& file, std::string& text, FileState& state, struct stat& st) {
    text.clear();
    // O_NONBLOCK so a FIFO put in the file's place cannot hang the program.
    Fd fd(OpenRetry(file.c_str(), O_RDONLY | O_NONBLOCK));
    if (fd.Get() < 0) {
        if (errno == ENOENT) {
            // A link to nothing is not "no file": the user meant it to lead somewhere, and a
            // save through it fails.
            struct stat link{};
            if (::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                return FailBecause(kLinkToNothing, ERROR_CANTREAD);
            }
            state = FileState::Missing;
            return ERROR_SUCCESS;
        }
        return ErrorFromErrno(errno, ERROR_CANTREAD);
    }
    if (::fstat(fd.Get(), &st) != 0) {
        return ErrorFromErrno(errno, ERROR_CANTREAD);
    }
    if (S_ISDIR(st.st_mode)) {
        return ErrorFromErrno(EISDIR, ERROR_CANTREAD);
    }
    if (!S_ISREG(st.st_mode)) {
        return FailBecause("Not a regular file", ERROR_CANTREAD);  // a FIFO, a device, a socket
    }
    char buffer[16384];
    while (text.size() <= kMaxFileBytes) {
        ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ErrorFromErrno(errno, ERROR_CANTREAD);
        }
        if (n == 0) {
            state = FileState::Read;
            return ERROR_SUCCESS;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    state = FileState::TooBig;
    return ERROR_SUCCESS;
}

// What was read, as a store; `why` says what is wrong with a file that is not one.
void ToStoreRead(FileState state, const std::string& text, StoreRead& read) {
    read = StoreRead{};
    if (state == FileState::Missing) {
        return;
    }
    read.state = StoreRead::State::Unreadable;
    if (state == FileState::TooBig) {
        read.why = "not a registry file (larger than 1 MiB)";
        return;
    }
    // Another registry editor's export, in UTF-16: named as such, not as a file of NUL bytes.
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        read.why =
            "not a UTF-8 registry file (it is UTF-16 text, as another registry editor "
            "exports it)";
        return;
    }
    ParseResult parsed = Parse(text);
    switch (parsed.status) {
        case ParseStatus::Readable:
            read.state = StoreRead::State::Readable;
            read.document = std::move(parsed.document);
            return;
        case ParseStatus::NotText:
            read.why = "not a registry file (it holds a NUL byte)";
            return;
        case ParseStatus::NotRegedit:
            read.why = "not a registry file (it does not begin with REGEDIT4)";
            return;
    }
}

// Where a save goes. A store kept as a symbolic link (say into a dotfiles folder) is saved
// through it: the new file is made beside the link's final target and renamed over that, so the
// link stays a link and the rename stays within the target's file system.
struct Target {
    std::string file;
    std::string folder;
};

LONG ResolveTarget(const StorePaths& paths, Target& target) {
    target = Target{paths.file, paths.folder};
    struct stat st{};
    if (::lstat(paths.file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return ERROR_SUCCESS;  // a missing file is made; anything else shows when it is read
    }
    char* resolved = ::realpath(paths.file.c_str(), nullptr);
    if (resolved == nullptr) {
        // A link to nothing is not replaced by a file: the user meant it to lead somewhere.
        if (errno == ENOENT) {
            return FailBecause(kLinkToNothing, ERROR_CANTWRITE);
        }
        return ErrorFromErrno(errno, ERROR_CANTWRITE);
    }
    target.file = resolved;
    std::free(resolved);
    std::size_t slash = target.file.rfind('/');
    target.folder = slash == 0 ? std::string("/") : target.file.substr(0, slash);
    return ERROR_SUCCESS;
}

// A file as it stood when it was read: while none of this changes, neither did its bytes.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};

    static Identity Of(const struct stat& st) {
        return Identity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const Identity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// The unreadable file this process last copied aside, so the save that follows does not copy
// it a second time.
std::mutex g_keptMutex;
Identity g_kept;

// Copies the unreadable file to registry.reg.bad-<UTC time>[-n] in the config folder, synced,
// before it is replaced. Beside a link, not its target: that is where the user looks.
LONG Backup(const StorePaths& paths, const Target& target, std::string& copy) {
    if (Injected(Step::Backup)) {
        return ErrorFromErrno(errno, ERROR_CANTWRITE);
    }
    Fd in(OpenRetry(target.file.c_str(), O_RDONLY | O_NONBLOCK));
    if (in.Get() < 0) {
        return ErrorFromErrno(errno, ERROR_CANTREAD);
    }
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::string base = paths.file + ".bad-" + stamp;
    std::string name = base;
    Fd out;
    for (int n = 1; n < 100; ++n) {
        out = Fd(OpenRetry(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
        if (out.Get() >= 0 || errno != EEXIST) {
            break;
        }
        name = base + "-" + std::to_string(n);
    }
    if (out.Get() < 0) {
        return ErrorFromErrno(errno, ERROR_CANTWRITE);
    }
    char buffer[16384];
    while (true) {
        ssize_t n = ::read(in.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 || !WriteAll(out.Get(), buffer, static_cast<std::size_t>(n > 0 ? n : 0))) {
            int error = errno;
            ::unlink(name.c_str());
            return ErrorFromErrno(error, ERROR_CANTWRITE);
        }
        if (n == 0) {
            break;
        }
    }
    if (::fsync(out.Get()) != 0 || !out.Close() || !SyncFolder(paths.folder)) {
        int error = errno;
        ::unlink(name.c_str());
        return ErrorFromErrno(error, ERROR_CANTWRITE);
    }
    copy = name;
    return ERROR_SUCCESS;
}

// A new file of a random name made privately in the target's folder, fsync, rename over the
// target, fsync of the folder. The new file has `mode`: the old file's, or 0600 for a new one.
// A hard link to the old file keeps the old text: the rename gives the name a new file.
LONG Replace(const Target& target, const std::string& text, mode_t mode) {
    Fd folder(OpenRetry(target.folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (folder.Get() < 0) {
        return ErrorFromErrno(errno, ERROR_CANTWRITE);
    }
    LONG rc = CheckPrivateFolder(folder.Get(), target.folder);
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    const std::string name = target.file.substr(target.file.rfind('/') + 1);
    RemoveStaleTemporaries(folder.Get(), name);
    Fd fd;
    std::string temp;
    if (!Injected(Step::OpenTemp)) {
        fd = Fd(posix::CreatePrivateFile(folder.Get(), name + ".tmp-", 0600, temp));
    }
    if (fd.Get() < 0) {
        return ErrorFromErrno(errno, ERROR_CANTWRITE);
    }
    auto fail = [&folder, &temp, &fd](int error) {
        fd.Reset();
        ::unlinkat(folder.Get(), temp.c_str(), 0);
        return ErrorFromErrno(error, ERROR_CANTWRITE);
    };
    if (Injected(Step::Write) || !WriteAll(fd.Get(), text.data(), text.size())) {
        return fail(errno);
    }
    // Private until whole; then the old file's mode, exactly (not what the umask leaves of it).
    if (::fchmod(fd.Get(), mode) != 0) {
        return fail(errno);
    }
    if (Injected(Step::SyncFile) || ::fsync(fd.Get()) != 0) {
        return fail(errno);
    }
    if (!fd.Close()) {
        return fail(errno);
    }
    if (Injected(Step::Rename) ||
        ::renameat(folder.Get(), temp.c_str(), folder.Get(), name.c_str()) != 0) {
        return fail(errno);
    }
    // The new file is in place; if the folder cannot be synced it may not survive a crash.
    if (!SyncFolder(folder.Get())) {
        return ErrorFromErrno(errno, ERROR_CANTWRITE);
    }
    return ERROR_SUCCESS;
}

// One read-modify-write of the file: the lock from Begin until the object is gone, the file
// read once, and at most one replace.
class Transaction {
  public:
    LONG Begin(const StorePaths& paths) {
        m_paths = paths;
        if (!MakeFolders(paths.folder)) {
            return ErrorFromErrno(errno, ERROR_CANTWRITE);
        }
        {
            Fd folder(OpenRetry(paths.folder.c_str(), O_RDONLY | O_DIRECTORY));
            if (folder.Get() < 0) {
                return ErrorFromErrno(errno, ERROR_CANTWRITE);
            }
            LONG rc = CheckPrivateFolder(folder.Get(), paths.folder);
            if (rc != ERROR_SUCCESS) {
                return rc;
            }
        }
        if (!Injected(Step::Lock)) {
            m_lock = Fd(OpenRetry(paths.lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600));
        }
        if (m_lock.Get() < 0) {
            const int error = errno;
            if (error == ELOOP) {
                return FailBecause("the lock file " + paths.lock +
                                       " is a symbolic link (remove it; a save makes a new one)",
                                   ERROR_CANTWRITE);
            }
            if (error == EISDIR) {
                return FailBecause("the lock file " + paths.lock +
                                       " is a folder (remove it; a save makes a new one)",
                                   ERROR_CANTWRITE);
            }
            return FailOn("the lock file " + paths.lock, error, ERROR_CANTWRITE);
        }
        // flock, not fcntl: its locks belong to the open file, so threads of one process
        // exclude each other too. Released when the descriptor closes, or when the process dies.
        // Waited for a bounded time: a writer stopped while it holds it must not hold up every
        // other one without a word.
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        while (::flock(m_lock.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                return ErrorFromErrno(errno, ERROR_CANTWRITE);
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return FailBecause("another process has held its lock " + paths.lock + " for " +
                                       std::to_string(kLockWait.count()) + " s",
                                   ERROR_CANTWRITE);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        LONG rc = ResolveTarget(paths, m_target);
        if (rc != ERROR_SUCCESS) {
            return rc;
        }
        std::string text;
        FileState state = FileState::Missing;
        struct stat st{};
        rc = ReadWhole(m_target.file, text, state, st);
        if (rc != ERROR_SUCCESS) {
            return rc;  // never write over a file we could not read
        }
        if (state != FileState::Missing) {
            m_mode = st.st_mode & 07777;
            m_readOnly = (st.st_mode & S_IWUSR) == 0;
        }
        StoreRead read;
        ToStoreRead(state, text, read);
        m_unreadable = read.state == StoreRead::State::Unreadable;
        if (m_unreadable) {
            m_identity = Identity::Of(st);
        }
        document = std::move(read.document);
        return ERROR_SUCCESS;
    }

    // Copies an unreadable file aside now; "" for a readable one.
    LONG KeepUnreadable(std::string& copy) {
        copy.clear();
        if (!m_unreadable) {
            return ERROR_SUCCESS;
        }
        LONG rc = Backup(m_paths, m_target, copy);
        if (rc == ERROR_SUCCESS) {
            std::lock_guard<std::mutex> lock(g_keptMutex);
            g_kept = m_identity;
        }
        return rc;
    }

    LONG Commit() {
        if (!changed) {
            return ERROR_SUCCESS;
        }
        std::string text = Serialize(document);
        // Past the limit the store could not read its own file back: the old file stays.
        if (text.size() > kMaxFileBytes) {
            return FailBecause("the file would grow past its limit of 1 MiB", ERROR_CANTWRITE);
        }
        // The user took the write bit away to keep the file as it is.
        if (m_readOnly) {
            return FailBecause(m_target.file == m_paths.file
                                   ? "the file is read-only (it has no write bit)"
                                   : "the file it links to, " + m_target.file +
                                         ", is read-only (it has no write bit)",
                               ERROR_ACCESS_DENIED);
        }
        if (m_unreadable) {
            bool kept;
            {
                std::lock_guard<std::mutex> lock(g_keptMutex);
                kept = g_kept == m_identity;
            }
            std::string copy;
            LONG rc = kept ? ERROR_SUCCESS : Backup(m_paths, m_target, copy);
            if (rc != ERROR_SUCCESS) {
                return rc;
            }
        }
        return Replace(m_target, text, m_mode);
    }

    const StorePaths& Paths() const { return m_paths; }

    Document document;
    bool changed = false;

  private:
    StorePaths m_paths;
    Fd m_lock;
    Target m_target;
    bool m_unreadable = false;
    bool m_readOnly = false;
    mode_t m_mode = 0600;
    Identity m_identity;
};

}  // namespace

LONG ResolveStorePaths(StorePaths& paths) {
    std::string config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        config = xdg;
    } else {
        std::string home = posix::HomeFolder();
        if (home.empty()) {
            return FailBecause(ErrnoText(ENOENT) +
                                   " (no home folder: HOME is not set and the user has no "
                                   "password entry)",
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
    return ERROR_SUCCESS;
}

LONG ReadStore(const StorePaths& paths, StoreRead& read) {
    std::string text;
    FileState state = FileState::Missing;
    struct stat st{};
    LONG rc = ReadWhole(paths.file, text, state, st);
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    ToStoreRead(state, text, read);
    return ERROR_SUCCESS;
}

}  // namespace platform::registry

// The calling thread's open batch and snapshot.
struct platform::RegistryWriteBatch::State {
    LONG rc = ERROR_SUCCESS;  // why the batch cannot be written: Begin's failure, or a call's
    std::string reason;
    registry::Transaction transaction;
    bool nested = false;  // inside another batch of this thread, which does the work
};

struct platform::RegistryReadSnapshot::State {
    Kind kind = Kind::Missing;
    LONG rc = ERROR_SUCCESS;  // Failed: what every read returns
    std::string reason;
    registry::StorePaths paths;
    registry::StoreRead read;
    bool nested = false;
};

namespace platform::registry {
namespace {

thread_local RegistryWriteBatch::State* t_batch = nullptr;
thread_local RegistryReadSnapshot::State* t_snapshot = nullptr;

RegistryWriteBatch::State* BatchFor(const StorePaths& paths) {
    return t_batch != nullptr && t_batch->transaction.Paths() == paths ? t_batch : nullptr;
}

// A failure recorded earlier, as the calling call's own.
LONG Repeat(LONG rc, const std::string& reason) {
    return FailBecause(reason, rc);
}

}  // namespace

LONG LoadStore(const StorePaths& paths, Document& scratch, const Document*& document) {
    if (RegistryWriteBatch::State* batch = BatchFor(paths)) {
        if (batch->rc != ERROR_SUCCESS) {
            return Repeat(batch->rc, batch->reason);
        }
        document = &batch->transaction.document;
        return ERROR_SUCCESS;
    }
    if (t_snapshot != nullptr && t_snapshot->paths == paths) {
        if (t_snapshot->rc != ERROR_SUCCESS) {
            return Repeat(t_snapshot->rc, t_snapshot->reason);
        }
        document = &t_snapshot->read.document;
        return ERROR_SUCCESS;
    }
    StoreRead read;
    LONG rc = ReadStore(paths, read);
    if (rc == ERROR_SUCCESS) {
        scratch = std::move(read.document);
        document = &scratch;
    }
    return rc;
}

LONG UpdateStore(const StorePaths& paths, const std::function<LONG(Document&, bool&)>& edit) {
    if (RegistryWriteBatch::State* batch = BatchFor(paths)) {
        if (batch->rc != ERROR_SUCCESS) {
            return Repeat(batch->rc, batch->reason);
        }
        bool changed = false;
        LONG rc = edit(batch->transaction.document, changed);
        batch->transaction.changed = batch->transaction.changed || changed;
        return rc;
    }
    Transaction transaction;
    LONG rc = transaction.Begin(paths);
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    rc = edit(transaction.document, transaction.changed);
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    return transaction.Commit();
}

void BeginCall() {
    t_lastErrno = 0;
    t_lastReason.clear();
}

LONG EndWriteCall(LONG rc) {
    if (rc == ERROR_SUCCESS) {
        t_lastWriteError.clear();
        return rc;
    }
    t_lastWriteError = ReasonText(rc);
    // A batch with a failed call is not written: its set would lack that value.
    if (t_batch != nullptr && t_batch->rc == ERROR_SUCCESS) {
        t_batch->rc = rc;
        t_batch->reason = t_lastWriteError;
    }
    return rc;
}

#ifdef WAVECYCLE_TEST_HOOKS
namespace testing {

void FailNext(Step step, int error) {
    g_faultError.store(error);
    g_faultStep.store(static_cast<int>(step));
}

void KillAt(Step step) {
    FailNext(step, kKill);
}

void ClearFaults() {
    g_faultStep.store(-1);
}

std::string StoreFile() {
    return RegistryStoreFile();
}

}  // namespace testing
#endif
}  // namespace platform::registry

namespace platform {

std::string RegistryStoreFile() {
    registry::StorePaths paths;
    return registry::ResolveStorePaths(paths) == ERROR_SUCCESS ? paths.file : std::string{};
}

std::string LastRegistryWriteError() {
    return registry::t_lastWriteError;
}

RegistryWriteBatch::RegistryWriteBatch() : m_state(std::make_unique<State>()) {
    if (registry::t_batch != nullptr) {
        m_state->nested = true;
        return;
    }
    registry::t_batch = m_state.get();
    registry::BeginCall();
    registry::StorePaths paths;
    LONG rc = registry::ResolveStorePaths(paths);
    if (rc == ERROR_SUCCESS) {
        rc = m_state->transaction.Begin(paths);
    }
    if (rc != ERROR_SUCCESS) {
        m_state->rc = rc;
        m_state->reason = registry::ReasonText(rc);
    }
}

RegistryWriteBatch::~RegistryWriteBatch() {
    if (registry::t_batch == m_state.get()) {
        registry::t_batch = nullptr;
    }
}

bool RegistryWriteBatch::Commit() {
    if (m_state->nested) {
        return registry::t_batch == nullptr || registry::t_batch->rc == ERROR_SUCCESS;
    }
    if (registry::t_batch != m_state.get()) {
        return m_state->rc == ERROR_SUCCESS;  // committed already
    }
    registry::t_batch = nullptr;  // calls after this one write on their own
    registry::BeginCall();
    LONG rc = m_state->rc != ERROR_SUCCESS ? registry::Repeat(m_state->rc, m_state->reason)
                                           : m_state->transaction.Commit();
    registry::EndWriteCall(rc);
    m_state->rc = rc;
    m_state->reason = registry::t_lastWriteError;
    m_state->transaction = registry::Transaction{};  // the lock goes now
    return rc == ERROR_SUCCESS;
}

RegistryReadSnapshot::RegistryReadSnapshot() : m_state(std::make_unique<State>()) {
    m_state->nested = registry::t_snapshot != nullptr;
    registry::BeginCall();
    if (registry::ResolveStorePaths(m_state->paths) != ERROR_SUCCESS) {
        return;  // no home: nothing stored; the calls fail as they always do
    }
    LONG rc = registry::ReadStore(m_state->paths, m_state->read);
    if (rc != ERROR_SUCCESS) {
        m_state->kind = Kind::Failed;
        m_state->rc = rc;
        m_state->reason = registry::ReasonText(rc);
    } else if (m_state->read.state == registry::StoreRead::State::Readable) {
        m_state->kind = Kind::Readable;
    } else if (m_state->read.state == registry::StoreRead::State::Unreadable) {
        m_state->kind = Kind::Unreadable;
        m_state->reason = m_state->read.why;
    }
    if (!m_state->nested) {
        registry::t_snapshot = m_state.get();
    }
}

RegistryReadSnapshot::~RegistryReadSnapshot() {
    if (registry::t_snapshot == m_state.get()) {
        registry::t_snapshot = nullptr;
    }
}

RegistryReadSnapshot::Kind RegistryReadSnapshot::Found() const {
    return m_state->kind;
}

const std::string& RegistryReadSnapshot::Reason() const {
    return m_state->reason;
}

std::string KeepUnreadableRegistryStore(std::string& reason) {
    reason.clear();
    registry::BeginCall();
    registry::StorePaths paths;
    LONG rc = registry::ResolveStorePaths(paths);
    std::string copy;
    if (rc == ERROR_SUCCESS) {
        // Inside this thread's batch its transaction holds the lock already.
        if (RegistryWriteBatch::State* batch = registry::BatchFor(paths)) {
            rc = batch->rc != ERROR_SUCCESS ? registry::Repeat(batch->rc, batch->reason)
                                            : batch->transaction.KeepUnreadable(copy);
        } else {
            registry::Transaction transaction;
            rc = transaction.Begin(paths);
            if (rc == ERROR_SUCCESS) {
                rc = transaction.KeepUnreadable(copy);
            }
        }
    }
    if (rc != ERROR_SUCCESS) {
        reason = registry::ReasonText(rc);
        return {};
    }
    return copy;
}

}  // namespace platform
