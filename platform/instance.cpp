// Single instance across processes.
//
// Every process with a top-level window listens on a Unix domain socket <pid>.sock in a
// folder only this user can enter: $XDG_RUNTIME_DIR/wavecycle, or /tmp/wavecycle-<uid> when
// that is unset. Another process's FindWindowW asks each socket in turn; SetForegroundWindow
// on what it found asks the owner to raise that window. Both ends check the peer's user id.
// A socket is bound as <pid>.new and renamed once it listens, so every <pid>.sock answers. A
// socket that does not answer is skipped, and removed only when its process is gone: a
// refused connection alone may be an older start caught before it listens.
//
// Many starts at once must still give one copy, so the look-up and the publishing are one step:
// a process that has no window yet and looks a class up first takes start-<hash>.lock for that
// class (flock, released by the kernel should the process die), and holds it while the look-up
// finds nothing, until its first top-level window listens or the process ends. A holder unlinks
// the file before it lets go, so whoever then gets the lock on the old file tries again.
//
// Tests run side by side, so a test device (platform::testing::ResetDevice) uses a folder of
// its own inside that one, which a child process can join by name. Only a process that listens
// or takes a start lock creates folders, and the last one to leave a folder empty removes it.
//
// Requests are one line each: "FIND <class> <title>" and "RAISE <handle>", where a text is
// "=" and its UTF-8 in hex, or "-" for none. Answers: "FOUND <handle>", "OK" or "NONE".
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <system_error>
#include <thread>

#include "platform/internal.h"

namespace platform::detail {

namespace {

constexpr std::size_t kMaxLine = 4096;
constexpr int kIoTimeoutMs = 2000;
constexpr char kSocketSuffix[] = ".sock";
constexpr char kUnreadySuffix[] = ".new";  // bound, not yet listening
// Another process may remove an empty folder between our mkdir and our bind.
constexpr int kStartAttempts = 3;
// A start that has held its lock this long without a window is taken to be stuck.
constexpr auto kStartLockWait = std::chrono::seconds(10);

struct StartLock {
    std::string path;
    int fd = -1;
};

struct Service {
    std::mutex lock;
    std::string space;       // empty: the user's own programs; else a test device's name
    std::string socketPath;  // ours, while listening
    int listenFd = -1;
    int stopPipe[2] = {-1, -1};
    std::thread thread;
    bool exitHookInstalled = false;
    bool warned = false;
    std::vector<StartLock> startLocks;  // held while this process starts
    bool lockWarned = false;
    SecondStart secondStart = SecondStart::No;
};

Service& Svc() {
    static Service* service = new Service;  // the listener may outlive static destruction
    return *service;
}

enum class Make { Yes, No };

// A folder of our own: created 0700 if missing (when asked to), and refused unless it is a
// real directory of this user that nobody else may enter. *vanished: it or its parent went
// while being made, removed by another process that found it empty.
bool PrivateFolder(const std::string& path, Make make, bool* vanished) {
    if (make == Make::Yes && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *vanished = errno == ENOENT;
        return false;
    }
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0) {
        *vanished = make == Make::Yes && errno == ENOENT;
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
}

std::string BaseFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/')
        return std::string(runtime) + "/wavecycle";
    return "/tmp/wavecycle-" + std::to_string(geteuid());
}

// Empty when the folder is unfit, or missing and not to be made.
std::string FolderFor(const std::string& space, Make make, bool* vanished = nullptr) {
    bool gone = false;
    std::string folder = BaseFolder();
    bool fit = PrivateFolder(folder, make, &gone);
    if (fit && !space.empty()) {
        folder += "/device-" + space;
        fit = PrivateFolder(folder, make, &gone);
    }
    if (vanished != nullptr)
        *vanished = gone;
    return fit ? folder : std::string();
}

// The folders this process used, each only once empty (a test device's, then the base), so
// that nothing collects between runs. A start that finds one gone makes it again.
void RemoveEmptyFolders(const std::string& space) {
    const std::string folder = FolderFor(space, Make::No);
    if (folder.empty() || rmdir(folder.c_str()) != 0 || space.empty())
        return;
    rmdir(BaseFolder().c_str());
}

// Unlinked while still held: a process that waits on the old file then finds it gone and
// takes a new one.
void DropStartLock(const StartLock& held) {
    unlink(held.path.c_str());
    close(held.fd);
}

void ReleaseStartLocksLocked(Service& service) {
    if (service.startLocks.empty())
        return;
    for (const StartLock& held : service.startLocks)
        DropStartLock(held);
    service.startLocks.clear();
    RemoveEmptyFolders(service.space);
}

// One lock per class name as the device compares them (case aside), named by its FNV-1a hash.
std::string StartLockName(const std::wstring& className) {
    std::wstring folded;
    for (wchar_t c : className)
        folded += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : ToUtf8(folded)) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "start-%016llx.lock", static_cast<unsigned long long>(hash));
    return name;
}

// The lock on the file now at `path`, or -1 when another process holds it. A file unlinked by
// its holder meanwhile is no lock at all: *retry then asks for another go.
int TryStartLock(const std::string& path, bool* retry) {
    *retry = false;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *retry = errno == ENOENT;  // the folder went, removed by a process that left it empty
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    struct stat mine{};
    struct stat named{};
    if (fstat(fd, &mine) != 0 || lstat(path.c_str(), &named) != 0 || mine.st_dev != named.st_dev ||
        mine.st_ino != named.st_ino) {
        close(fd);
        *retry = true;
        return -1;
    }
    return fd;
}

bool ProcessGone(pid_t pid) {
    return kill(pid, 0) != 0 && errno == ESRCH;
}

std::string Hex(const std::string& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

bool Unhex(const std::string& hex, std::string& out) {
    if (hex.size() % 2 != 0)
        return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int value = 0;
        for (std::size_t k = 0; k < 2; ++k) {
            const char c = hex[i + k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            value = value * 16 + digit;
        }
        out += static_cast<char>(value);
    }
    return true;
}

std::string EncodeText(const std::wstring* text) {
    return text ? "=" + Hex(ToUtf8(*text)) : std::string("-");
}

bool DecodeText(const std::string& field, bool& present, std::wstring& text) {
    if (field == "-") {
        present = false;
        return true;
    }
    std::string utf8;
    if (field.empty() || field[0] != '=' || !Unhex(field.substr(1), utf8))
        return false;
    present = true;
    text = FromUtf8(utf8);
    return true;
}

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = line.find(' ', start);
        fields.push_back(
            line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return fields;
}

void SetTimeouts(int fd) {
    timeval timeout{kIoTimeoutMs / 1000, (kIoTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

bool PeerIsUs(int fd, pid_t* pid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    if (pid != nullptr)
        *pid = credentials.pid;
    return credentials.uid == geteuid();
}

bool ReadLine(int fd, std::string& line) {
    line.clear();
    char c;
    while (line.size() < kMaxLine) {
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
    return false;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string Answer(const std::string& request) {
    const auto fields = Split(request);
    if (fields.size() == 3 && fields[0] == "FIND") {
        bool hasClass, hasTitle;
        std::wstring className, title;
        if (!DecodeText(fields[1], hasClass, className) || !DecodeText(fields[2], hasTitle, title))
            return "NONE\n";
        const std::uint64_t handle =
            FindPublishedWindow(hasClass ? &className : nullptr, hasTitle ? &title : nullptr);
        return handle ? "FOUND " + std::to_string(handle) + "\n" : std::string("NONE\n");
    }
    if (fields.size() == 2 && fields[0] == "RAISE") {
        char* end = nullptr;
        const unsigned long long handle = std::strtoull(fields[1].c_str(), &end, 10);
        if (end == nullptr || *end != '\0')
            return "NONE\n";
        return QueueRaise(handle) ? "OK\n" : "NONE\n";
    }
    return "NONE\n";
}

void Serve(int listenFd, int stopFd) {
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        const int client = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        SetTimeouts(client);
        std::string request;
        if (PeerIsUs(client, nullptr) && ReadLine(client, request))
            WriteAll(client, Answer(request));
        close(client);
    }
}

void StopLocked(Service& service) {
    if (service.listenFd < 0)
        return;
    const char stop = 1;
    if (write(service.stopPipe[1], &stop, 1) < 0) {
        // The listener then only ends with the process; the socket goes now all the same.
    }
    if (service.thread.joinable())
        service.thread.join();
    close(service.listenFd);
    close(service.stopPipe[0]);
    close(service.stopPipe[1]);
    service.listenFd = -1;
    unlink(service.socketPath.c_str());
    RemoveEmptyFolders(service.space);
    service.socketPath.clear();
}

void RemoveAtExit() {
    Service& service = Svc();
    std::lock_guard guard(service.lock);
    if (service.listenFd >= 0)
        unlink(service.socketPath.c_str());
    ReleaseStartLocksLocked(service);
    RemoveEmptyFolders(service.space);
}

void InstallExitHookLocked(Service& service) {
    if (!service.exitHookInstalled) {
        service.exitHookInstalled = true;
        std::atexit(RemoveAtExit);
    }
}

bool MakeAddress(const std::string& path, sockaddr_un& address) {
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Listening at `path`, or -1 (folderGone: the folder went before the bind). Bound under the
// unready name first, so that nobody finds the socket before it answers.
int ListenAt(const std::string& folder, const std::string& path, bool& folderGone) {
    folderGone = false;
    const std::string unready = folder + "/" + std::to_string(getpid()) + kUnreadySuffix;
    sockaddr_un address;
    if (!MakeAddress(unready, address) || path.size() >= sizeof address.sun_path)
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    unlink(unready.c_str());  // left by a dead process that had our pid
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        folderGone = errno == ENOENT;
        close(fd);
        return -1;
    }
    // The rename replaces whatever a dead process with our pid left at the final name.
    if (chmod(unready.c_str(), 0600) != 0 || listen(fd, 16) != 0 ||
        rename(unready.c_str(), path.c_str()) != 0) {
        close(fd);
        unlink(unready.c_str());
        return -1;
    }
    return fd;
}

bool StartLocked(Service& service) {
    std::string folder;
    std::string path;
    int fd = -1;
    bool folderGone = true;
    for (int attempt = 0; attempt < kStartAttempts && fd < 0 && folderGone; ++attempt) {
        folder = FolderFor(service.space, Make::Yes, &folderGone);
        if (folder.empty() && folderGone)
            continue;
        if (folder.empty()) {
            if (!service.warned) {
                std::fprintf(stderr,
                             "wavecycle: no private folder for the single-instance check; going "
                             "on without it\n");
                service.warned = true;
            }
            return false;
        }
        path = folder + "/" + std::to_string(getpid()) + kSocketSuffix;
        sockaddr_un address;
        if (!MakeAddress(path, address)) {  // the longer of its two names
            if (!service.warned) {
                std::fprintf(stderr,
                             "wavecycle: the runtime folder %s is too long a path for the "
                             "single-instance check's socket; going on without it\n",
                             folder.c_str());
                service.warned = true;
            }
            RemoveEmptyFolders(service.space);
            return false;
        }
        fd = ListenAt(folder, path, folderGone);
    }
    if (fd < 0 || pipe2(service.stopPipe, O_CLOEXEC) != 0) {
        if (fd >= 0) {
            close(fd);
            unlink(path.c_str());
        }
        RemoveEmptyFolders(service.space);
        return false;
    }
    try {
        service.thread = std::thread(Serve, fd, service.stopPipe[0]);
    } catch (const std::system_error&) {
        close(fd);
        close(service.stopPipe[0]);
        close(service.stopPipe[1]);
        unlink(path.c_str());
        RemoveEmptyFolders(service.space);
        return false;
    }
    service.listenFd = fd;
    service.socketPath = path;
    InstallExitHookLocked(service);
    return true;
}

enum class Outcome { Answered, Unanswered, Failed };

Outcome Ask(const std::string& path, pid_t expected, const std::string& request,
            std::string& reply) {
    sockaddr_un address;
    if (!MakeAddress(path, address))
        return Outcome::Failed;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Outcome::Failed;
    SetTimeouts(fd);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        // Nobody listens (yet, or any more), or it is not a socket at all.
        return error == ECONNREFUSED || error == ENOTSOCK ? Outcome::Unanswered : Outcome::Failed;
    }
    pid_t peer = 0;
    Outcome outcome = Outcome::Failed;
    if (PeerIsUs(fd, &peer) && peer == expected && WriteAll(fd, request) && ReadLine(fd, reply))
        outcome = Outcome::Answered;
    close(fd);
    return outcome;
}

// "<pid><suffix>".
bool ParsePid(const char* name, const std::string& suffix, pid_t& pid) {
    const std::string text(name);
    if (text.size() <= suffix.size() ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string digits = text.substr(0, text.size() - suffix.size());
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    pid = static_cast<pid_t>(std::stol(digits));
    return pid > 0;
}

// Taken before a look-up of the class by a process that has no window yet; nothing when it
// has one, or the lock is already its own. A folder that is unfit takes no lock: the check is
// off then, and the publishing says so.
void TakeStartLock(const std::wstring& className) {
    Service& service = Svc();
    std::string space;
    const std::string name = StartLockName(className);
    {
        std::lock_guard guard(service.lock);
        if (service.listenFd >= 0)
            return;
        for (const StartLock& held : service.startLocks) {
            if (held.path.ends_with("/" + name))
                return;
        }
        space = service.space;
    }
    // Waited for without the service's lock; a start takes a moment, so short naps suffice.
    const auto deadline = std::chrono::steady_clock::now() + kStartLockWait;
    auto nap = std::chrono::milliseconds(1);
    for (;;) {
        bool gone = false;
        const std::string folder = FolderFor(space, Make::Yes, &gone);
        bool retry = gone;
        int fd = -1;
        std::string path;
        if (!folder.empty()) {
            path = folder + "/" + name;
            fd = TryStartLock(path, &retry);
        }
        if (fd >= 0) {
            std::lock_guard guard(service.lock);
            service.startLocks.push_back({path, fd});
            InstallExitHookLocked(service);
            return;
        }
        if (folder.empty() && !gone)
            return;
        if (std::chrono::steady_clock::now() >= deadline) {
            std::lock_guard guard(service.lock);
            if (!service.lockWarned) {
                std::fprintf(stderr,
                             "wavecycle: another start has held the start lock %s for %lld s; "
                             "going on without it\n",
                             path.c_str(), static_cast<long long>(kStartLockWait.count()));
                service.lockWarned = true;
            }
            return;
        }
        if (!retry) {
            std::this_thread::sleep_for(nap);
            nap = std::min(nap * 2, std::chrono::milliseconds(20));
        }
    }
}

void ReleaseStartLock(const std::wstring& className) {
    Service& service = Svc();
    std::lock_guard guard(service.lock);
    const std::string suffix = "/" + StartLockName(className);
    for (auto held = service.startLocks.begin(); held != service.startLocks.end(); ++held) {
        if (held->path.ends_with(suffix)) {
            DropStartLock(*held);
            service.startLocks.erase(held);
            RemoveEmptyFolders(service.space);
            return;
        }
    }
}

// A look-up makes no folder: it would be one nobody listens in.
std::string CurrentFolder() {
    Service& service = Svc();
    std::lock_guard guard(service.lock);
    return FolderFor(service.space, Make::No);
}

// The look-up itself, with the start lock already taken.
bool LookUp(const std::wstring* className, const std::wstring* title, int& pid,
            std::uint64_t& handle) {
    const std::string folder = CurrentFolder();
    if (folder.empty())
        return false;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    std::vector<std::pair<pid_t, std::string>> candidates;
    std::vector<std::string> leftovers;
    while (dirent* entry = readdir(dir)) {
        pid_t owner = 0;
        if (ParsePid(entry->d_name, kSocketSuffix, owner) && owner != getpid())
            candidates.emplace_back(owner, folder + "/" + entry->d_name);
        else if (ParsePid(entry->d_name, kUnreadySuffix, owner) && ProcessGone(owner))
            leftovers.push_back(folder + "/" + entry->d_name);
    }
    closedir(dir);
    for (const std::string& path : leftovers)
        unlink(path.c_str());
    const std::string request = "FIND " + EncodeText(className) + " " + EncodeText(title) + "\n";
    for (const auto& [owner, path] : candidates) {
        std::string reply;
        const Outcome outcome = Ask(path, owner, request, reply);
        if (outcome == Outcome::Unanswered) {
            if (ProcessGone(owner))
                unlink(path.c_str());
            continue;
        }
        if (outcome != Outcome::Answered || reply.rfind("FOUND ", 0) != 0)
            continue;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(reply.c_str() + 6, &end, 10);
        if (end == nullptr || *end != '\0' || value == 0 || (value & 3) != 0)
            continue;
        pid = owner;
        handle = value;
        return true;
    }
    return false;
}

}  // namespace

void EnsureInstanceServer() {
    Service& service = Svc();
    std::lock_guard guard(service.lock);
    if (service.listenFd < 0)
        StartLocked(service);
    // Found from now on (or never, when it cannot listen): the start is over either way.
    ReleaseStartLocksLocked(service);
}

bool FindRemoteWindow(const std::wstring* className, const std::wstring* title, int& pid,
                      std::uint64_t& handle) {
    if (className != nullptr)
        TakeStartLock(*className);
    const bool found = LookUp(className, title, pid, handle);
    // Someone else has published: nothing of ours to make one step with any more.
    if (found && className != nullptr)
        ReleaseStartLock(*className);
    return found;
}

bool RaiseRemoteWindow(int pid, std::uint64_t handle) {
    const std::string folder = CurrentFolder();
    std::string reply;
    const bool raised = !folder.empty() &&
                        Ask(folder + "/" + std::to_string(pid) + ".sock", pid,
                            "RAISE " + std::to_string(handle) + "\n", reply) == Outcome::Answered &&
                        reply == "OK";
    {
        Service& service = Svc();
        std::lock_guard guard(service.lock);
        if (service.listenFd < 0 && service.secondStart != SecondStart::Raised)
            service.secondStart = raised ? SecondStart::Raised : SecondStart::NotRaised;
    }
    if (!raised) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

SecondStart SecondStartOutcome() {
    Service& service = Svc();
    std::lock_guard guard(service.lock);
    return service.listenFd >= 0 ? SecondStart::No : service.secondStart;
}

std::string InstanceNamespace() {
    Service& service = Svc();
    std::lock_guard guard(service.lock);
    return service.space;
}

void JoinInstanceNamespace(const std::string& name) {
    if (name.empty() || name.size() > 64 ||
        name.find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") !=
            std::string::npos)
        return;
    Service& service = Svc();
    std::lock_guard guard(service.lock);
    if (service.space == name)
        return;
    const bool wasListening = service.listenFd >= 0;
    StopLocked(service);
    ReleaseStartLocksLocked(service);
    service.space = name;
    InstallExitHookLocked(service);  // the device's folder goes at exit, listened in or not
    if (wasListening)
        StartLocked(service);
}

void ResetInstanceNamespace() {
    if (InstanceNamespace().empty())
        JoinInstanceNamespace("p" + std::to_string(getpid()));
}

}  // namespace platform::detail
