#include "platform/registry/reg_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/registry/testing.h"
#include "platform/registry_store.h"

namespace platform::registry {
namespace {

using testing::Step;

std::atomic<int> g_faultStep{-1};
std::atomic<int> g_faultError{0};

// True (with errno set) when the test seam asks this step to fail.
bool Injected(Step step) {
    int expected = static_cast<int>(step);
    if (g_faultStep.load() == expected && g_faultStep.compare_exchange_strong(expected, -1)) {
        errno = g_faultError.load();
        return true;
    }
    return false;
}

// The errno behind the calling thread's last failure, and the reason of its last failed write.
thread_local int t_lastErrno = 0;
thread_local std::string t_lastWriteError;

LONG ErrorFromErrno(int error, LONG otherwise) {
    t_lastErrno = error;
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
bool SyncFolder(const std::string& folder) {
    if (Injected(Step::SyncFolder)) {
        return false;
    }
    Fd fd(OpenRetry(folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (fd.Get() < 0) {
        return false;
    }
    return ::fsync(fd.Get()) == 0 || errno == EINVAL;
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
    struct stat st {};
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

// Reads at most kMaxFileBytes + 1 bytes: anything bigger is not a file this store made.
LONG ReadWhole(const std::string& file, std::string& text, FileState& state) {
    text.clear();
    // O_NONBLOCK so a FIFO put in the file's place cannot hang the program.
    Fd fd(OpenRetry(file.c_str(), O_RDONLY | O_NONBLOCK));
    if (fd.Get() < 0) {
        if (errno == ENOENT) {
            state = FileState::Missing;
            return ERROR_SUCCESS;
        }
        return ErrorFromErrno(errno, ERROR_CANTREAD);
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return ERROR_CANTREAD;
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

// Where a save goes. A store kept as a symbolic link (say into a dotfiles folder) is saved
// through it: the new file is made beside the link's final target and renamed over that, so the
// link stays a link and the rename stays within the target's file system.
struct Target {
    std::string file;
    std::string temp;
    std::string folder;
};

LONG ResolveTarget(const StorePaths& paths, Target& target) {
    target = Target{paths.file, paths.temp, paths.folder};
    struct stat st {};
    if (::lstat(paths.file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return ERROR_SUCCESS;  // a missing file is made; anything else shows when it is read
    }
    char* resolved = ::realpath(paths.file.c_str(), nullptr);
    if (resolved == nullptr) {
        // A link to nothing is not replaced by a file: the user meant it to lead somewhere.
        return errno == ENOENT ? ERROR_CANTWRITE : ErrorFromErrno(errno, ERROR_CANTWRITE);
    }
    target.file = resolved;
    std::free(resolved);
    target.temp = target.file + ".tmp";
    std::size_t slash = target.file.rfind('/');
    target.folder = slash == 0 ? std::string("/") : target.file.substr(0, slash);
    return ERROR_SUCCESS;
}

// Copies the unreadable file to registry.reg.bad-<UTC time>[-n] in the config folder, synced,
// before it is replaced. Beside a link, not its target: that is where the user looks.
LONG Backup(const StorePaths& paths, const Target& target) {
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
    return ERROR_SUCCESS;
}

// Temporary file, fsync, rename over the target, fsync of its folder.
LONG Replace(const Target& target, const std::string& text) {
    // A temporary file left by a writer that was killed is stale: we hold the lock.
    if (::unlink(target.temp.c_str()) != 0 && errno != ENOENT) {
        return ErrorFromErrno(errno, ERROR_CANTWRITE);
    }
    Fd fd;
    if (!Injected(Step::OpenTemp)) {
        fd = Fd(OpenRetry(target.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    }
    if (fd.Get() < 0) {
        return ErrorFromErrno(errno, ERROR_CANTWRITE);
    }
    auto fail = [&target, &fd](int error) {
        fd.Reset();
        ::unlink(target.temp.c_str());
        return ErrorFromErrno(error, ERROR_CANTWRITE);
    };
    // The umask may have taken bits away; the mode is exactly 0600 either way.
    if (::fchmod(fd.Get(), 0600) != 0) {
        return fail(errno);
    }
    if (Injected(Step::Write) || !WriteAll(fd.Get(), text.data(), text.size())) {
        return fail(errno);
    }
    if (Injected(Step::SyncFile) || ::fsync(fd.Get()) != 0) {
        return fail(errno);
    }
    if (!fd.Close()) {
        return fail(errno);
    }
    if (Injected(Step::Rename) || ::rename(target.temp.c_str(), target.file.c_str()) != 0) {
        return fail(errno);
    }
    // The new file is in place; if the folder cannot be synced it may not survive a crash.
    if (!SyncFolder(target.folder)) {
        return ErrorFromErrno(errno, ERROR_CANTWRITE);
    }
    return ERROR_SUCCESS;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

LONG ResolveStorePaths(StorePaths& paths) {
    std::string config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        config = xdg;
    } else {
        std::string home = HomeFolder();
        if (home.empty()) {
            return ERROR_PATH_NOT_FOUND;
        }
        config = home + "/.config";
    }
    while (config.size() > 1 && config.back() == '/') {
        config.pop_back();
    }
    paths.folder = config + "/wavecycle";
    paths.file = paths.folder + "/registry.reg";
    paths.lock = paths.file + ".lock";
    paths.temp = paths.file + ".tmp";
    return ERROR_SUCCESS;
}

LONG LoadStore(const StorePaths& paths, Document& document) {
    std::string text;
    FileState state = FileState::Missing;
    LONG rc = ReadWhole(paths.file, text, state);
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    document = Document{};
    if (state == FileState::Read) {
        ParseResult parsed = Parse(text);
        if (parsed.status == ParseStatus::Readable) {
            document = std::move(parsed.document);
        }
    }
    return ERROR_SUCCESS;
}

namespace {

LONG UpdateStoreLocked(const StorePaths& paths, const std::function<LONG(Document&, bool&)>& edit) {
    if (!MakeFolders(paths.folder)) {
        return ErrorFromErrno(errno, ERROR_CANTWRITE);
    }
    Fd lock;
    if (!Injected(Step::Lock)) {
        lock = Fd(OpenRetry(paths.lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600));
    }
    if (lock.Get() < 0) {
        return ErrorFromErrno(errno, ERROR_CANTWRITE);
    }
    // flock, not fcntl: its locks belong to the open file, so threads of one process exclude
    // each other too. Released when the descriptor closes, or when the process dies.
    int locked;
    do {
        locked = ::flock(lock.Get(), LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        return ErrorFromErrno(errno, ERROR_CANTWRITE);
    }

    Target target;
    LONG rc = ResolveTarget(paths, target);
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    std::string text;
    FileState state = FileState::Missing;
    rc = ReadWhole(target.file, text, state);
    if (rc != ERROR_SUCCESS) {
        return rc;  // never write over a file we could not read
    }
    Document document;
    bool unreadable = state == FileState::TooBig;
    if (state == FileState::Read) {
        ParseResult parsed = Parse(text);
        unreadable = parsed.status != ParseStatus::Readable;
        if (!unreadable) {
            document = std::move(parsed.document);
        }
    }
    bool changed = false;
    rc = edit(document, changed);
    if (rc != ERROR_SUCCESS || !changed) {
        return rc;
    }
    if (unreadable) {
        rc = Backup(paths, target);
        if (rc != ERROR_SUCCESS) {
            return rc;
        }
    }
    return Replace(target, Serialize(document));
}

}  // namespace

LONG UpdateStore(const StorePaths& paths, const std::function<LONG(Document&, bool&)>& edit) {
    t_lastErrno = 0;
    LONG rc = UpdateStoreLocked(paths, edit);
    if (rc == ERROR_SUCCESS) {
        t_lastWriteError.clear();
    } else if (t_lastErrno != 0) {
        char buffer[128];
        t_lastWriteError = ::strerror_r(t_lastErrno, buffer, sizeof buffer);  // the GNU form
    } else {
        t_lastWriteError = "the file could not be written (error " + std::to_string(rc) + ")";
    }
    return rc;
}

namespace testing {

void FailNext(Step step, int error) {
    g_faultError.store(error);
    g_faultStep.store(static_cast<int>(step));
}

void ClearFaults() {
    g_faultStep.store(-1);
}

std::string StoreFile() {
    return RegistryStoreFile();
}

}  // namespace testing
}  // namespace platform::registry

namespace platform {

std::string RegistryStoreFile() {
    registry::StorePaths paths;
    return registry::ResolveStorePaths(paths) == ERROR_SUCCESS ? paths.file : std::string{};
}

std::string LastRegistryWriteError() {
    return registry::t_lastWriteError;
}

}  // namespace platform
