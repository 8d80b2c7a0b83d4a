// One copy at a time, across processes.
//
// Each window class has a lock file <hash>.lock and a socket <hash>.sock in a folder only this
// user can enter (runtime_folder.cpp). The first process to claim a class (the program's
// start-up does, before anything reads the store; any other process when it creates its first
// top-level window of the class) takes the lock and holds it until the process is gone, the
// kernel freeing it should the process die; so the holder's last save is over before anyone
// else can take it. The holder listens on the socket, bound at a name of its own and renamed
// once it listens, and answers look-ups of its published windows there, and raise requests.
//
// A start that cannot take the lock asks the socket: a window found makes it a second start
// (it raises that window and writes nothing); a holder without one (still starting, or ending:
// from its close request on it shows none) is waited for, a few seconds, until its lock is
// free; a holder that takes a connection and gives no answer (stopped) is named and refused.
//
// Tests run side by side, so a test device (platform::testing::ResetDevice) uses a folder of its
// own inside that one, which a child process can join by name.
//
// Requests are one line each: "FIND <class> <title>" and "RAISE <handle>", where a text is "="
// and its UTF-8 in hex, or "-" for none. Answers: "FOUND <handle>", "OK" or "NONE".
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <map>
#include <system_error>
#include <thread>

#include "platform/instance.h"
#include "platform/internal.h"
#include "platform/posix/never_destroyed.h"
#include "platform/posix/system_calls.h"
#include "text/fnv1a.h"

namespace platform::detail {

using namespace posix;  // the wrapped system calls

namespace {

constexpr std::size_t kMaxLine = 4096;
constexpr int kIoTimeoutMs = 2000;
// How long a start waits for a holder that shows no window, starting or ending.
constexpr auto kHolderWait = std::chrono::seconds(5);

struct Held {
    std::wstring folded;  // the class as the device compares names
    std::string lockPath, socketPath;
    int lockFd = -1, listenFd = -1;
};

struct Service {
    std::mutex lock;
    std::string space;  // empty: the user's own programs; else a test device's name
    std::vector<Held> held;
    int stopPipe[2] = {-1, -1};
    std::vector<std::thread> listeners;
    bool exitHookInstalled = false;
    std::atomic<bool> ending{false};
    SecondStart secondStart = SecondStart::No;
    // A start that found the holder's window: where it was.
    std::wstring claimedClass;
    int claimedPid = 0;
    std::uint64_t claimedHandle = 0;
    std::map<int, std::string> socketOf;  // where each pid found was asked
};

Service& Svc() {
    static posix::NeverDestroyed<Service> service;  // the listeners may outlive static destruction
    return *service;
}

std::wstring Folded(const std::wstring& text) {
    std::wstring folded;
    for (wchar_t c : text)
        folded += static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return folded;
}

// The class's two names in the folder, by the FNV-1a hash of the folded name.
std::string ClassPath(const std::string& folder, const std::wstring& className, const char* ext) {
    const std::uint64_t hash = text::Fnv1a64(ToUtf8(Folded(className)));
    char name[48];
    std::snprintf(name, sizeof name, "/class-%016llx.%s", static_cast<unsigned long long>(hash),
                  ext);
    return folder + name;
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
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
        return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return true;
}

std::string EncodeText(const std::wstring* text) {
    return text ? "=" + Hex(ToUtf8(*text)) : std::string("-");
}

bool DecodeText(const std::string& field, bool& present, std::wstring& text) {
    present = field != "-";
    std::string utf8;
    if (present && (field.empty() || field[0] != '=' || !Unhex(field.substr(1), utf8)))
        return false;
    text = FromUtf8(utf8);
    return true;
}

// A close signal sent but not yet taken by the program's watcher (main.cpp) is an ending too:
// a start right after SIGTERM must wait for this copy, not raise it.
bool Ending() {
    sigset_t pending;
    return Svc().ending.load() ||
           (sigpending(&pending) == 0 &&
            (sigismember(&pending, SIGTERM) == 1 || sigismember(&pending, SIGINT) == 1 ||
             sigismember(&pending, SIGHUP) == 1));
}

std::string Answer(const std::string& request) {
    char verb[8] = {};
    char first[kMaxLine] = {};
    char second[kMaxLine] = {};
    const int fields = std::sscanf(request.c_str(), "%7s %4095s %4095s", verb, first, second);
    if (fields == 3 && std::strcmp(verb, "FIND") == 0) {
        bool hasClass, hasTitle;
        std::wstring className, title;
        if (Ending() || !DecodeText(first, hasClass, className) ||
            !DecodeText(second, hasTitle, title))
            return "NONE\n";
        const std::uint64_t handle =
            FindPublishedWindow(hasClass ? &className : nullptr, hasTitle ? &title : nullptr);
        return handle ? "FOUND " + std::to_string(handle) + "\n" : std::string("NONE\n");
    }
    if (fields == 2 && std::strcmp(verb, "RAISE") == 0) {
        char* end = nullptr;
        const unsigned long long handle = std::strtoull(first, &end, 10);
        return *end == '\0' && QueueRaise(handle) ? "OK\n" : "NONE\n";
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
        const UniqueFd client(accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
        if (client.Get() < 0)
            continue;
        SetIoTimeouts(client.Get(), kIoTimeoutMs);
        std::string request;
        if (PeerUid(client.Get(), nullptr) == static_cast<int>(geteuid()) &&
            ReadLine(client.Get(), request, kMaxLine))
            SendAll(client.Get(), Answer(request));
    }
}

// Everything goes while the lock is still ours (the descriptor closes after this), so it can
// never remove what the next holder made.
void RemoveAtExit() {
    Service& service = Svc();
    std::lock_guard guard(service.lock);
    for (const Held& held : service.held) {
        unlink(held.socketPath.c_str());
        unlink(held.lockPath.c_str());
    }
    RemoveEmptyRuntimeFolders(service.space);
}

// Listening at `path`: bound under a name of our own first, so that nobody finds a socket that
// does not answer yet; the rename replaces what a dead holder left.
int ListenAt(const std::string& path) {
    const std::string unready = path + "." + std::to_string(getpid()) + ".new";
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    unlink(unready.c_str());
    if (fd.Get() < 0 || !BindUnix(fd.Get(), unready))
        return -1;
    if (chmod(unready.c_str(), 0600) != 0 || listen(fd.Get(), 16) != 0 ||
        rename(unready.c_str(), path.c_str()) != 0) {
        unlink(unready.c_str());
        return -1;
    }
    return fd.Release();
}

enum class Take { Taken, HeldElsewhere, Failed };

// Takes the class's lock when nobody holds it, and then listens for it. Lock held.
Take TakeClassLocked(Service& service, const std::wstring& className) {
    const std::wstring folded = Folded(className);
    for (const Held& held : service.held) {
        if (held.folded == folded)
            return Take::Taken;
    }
    const std::string folder = RuntimeFolder(service.space, true);
    if (folder.empty())
        return Take::Failed;
    Held held{folded, ClassPath(folder, className, "lock"), ClassPath(folder, className, "sock")};
    const LockResult locked = TryLockFile(held.lockPath, &held.lockFd);
    if (locked != LockResult::Locked)
        return locked == LockResult::Busy ? Take::HeldElsewhere : Take::Failed;
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(held.lockFd, 0) != 0 || pwrite(held.lockFd, pid.data(), pid.size(), 0) < 0) {
        // The pid only names us in another start's line.
    }
    if (service.stopPipe[0] < 0 && pipe2(service.stopPipe, O_CLOEXEC) != 0)
        service.stopPipe[0] = service.stopPipe[1] = -1;
    // The bound name is the longer of the two.
    if (!SocketPathFits(held.socketPath + "." + std::to_string(getpid()) + ".new"))
        std::fprintf(stderr,
                     "wavecycle: the runtime folder %s is too long a path for the single-instance "
                     "check's socket; a second start cannot bring this window forward\n",
                     folder.c_str());
    held.listenFd = ListenAt(held.socketPath);
    if (held.listenFd >= 0 && service.stopPipe[0] >= 0) {
        try {
            service.listeners.emplace_back(Serve, held.listenFd, service.stopPipe[0]);
        } catch (const std::system_error&) {
            unlink(held.socketPath.c_str());  // held, not found: still one copy
        }
    }
    service.held.push_back(held);
    if (!service.exitHookInstalled) {
        service.exitHookInstalled = true;
        std::atexit(RemoveAtExit);
    }
    return Take::Taken;
}

enum class Outcome { Answered, Silent, Unanswered };

// One request to the socket at `path`; *peer: the pid listening there. Only a time-out is
// silence: a holder that goes while it is asked (the connection reset or closed) is not there.
Outcome Ask(const std::string& path, const std::string& request, std::string& reply, int* peer) {
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0)
        return Outcome::Unanswered;
    SetIoTimeouts(fd.Get(), kIoTimeoutMs);  // also a connect to a backlog that is full
    const auto timedOut = [] { return errno == EAGAIN || errno == EWOULDBLOCK; };
    if (!ConnectUnix(fd.Get(), path))
        return timedOut() ? Outcome::Silent : Outcome::Unanswered;
    if (PeerUid(fd.Get(), peer) != static_cast<int>(geteuid()))
        return Outcome::Unanswered;
    if (!SendAll(fd.Get(), request) || !ReadLine(fd.Get(), reply, kMaxLine))
        return timedOut() ? Outcome::Silent : Outcome::Unanswered;
    return Outcome::Answered;
}

bool AskFind(const std::string& path, const std::wstring* className, const std::wstring* title,
             int& pid, std::uint64_t& handle, Outcome* outcome = nullptr) {
    std::string reply;
    int peer = 0;
    const Outcome result =
        Ask(path, "FIND " + EncodeText(className) + " " + EncodeText(title) + "\n", reply, &peer);
    if (outcome != nullptr)
        *outcome = result;
    unsigned long long value = 0;
    char rest = 0;
    if (result != Outcome::Answered ||
        std::sscanf(reply.c_str(), "FOUND %llu%c", &value, &rest) != 1 || value == 0 ||
        (value & 3) != 0)
        return false;
    pid = peer;
    handle = value;
    std::lock_guard guard(Svc().lock);
    Svc().socketOf[peer] = path;
    return true;
}

}  // namespace

ClaimResult ClaimInstance(const std::wstring& className, const std::wstring& title) {
    Service& service = Svc();
    const auto deadline = std::chrono::steady_clock::now() + kHolderWait;
    for (;;) {
        std::string socketPath, lockPath, folder;
        {
            std::lock_guard guard(service.lock);
            const Take take = TakeClassLocked(service, className);
            if (take != Take::HeldElsewhere)
                return ClaimResult::Holder;  // or no folder at all: said there, and run alone
            folder = RuntimeFolder(service.space, false);
            socketPath = ClassPath(folder, className, "sock");
            lockPath = ClassPath(folder, className, "lock");
        }
        int pid = 0;
        std::uint64_t handle = 0;
        Outcome outcome = Outcome::Unanswered;
        if (AskFind(socketPath, &className, &title, pid, handle, &outcome)) {
            std::lock_guard guard(service.lock);
            service.claimedClass = Folded(className);
            service.claimedPid = pid;
            service.claimedHandle = handle;
            return ClaimResult::SecondStart;
        }
        const int holder = ReadPidFile(lockPath);
        if (!SocketPathFits(socketPath)) {
            std::fprintf(stderr,
                         "wavecycle: another copy (pid %d) is running; the runtime folder %s is "
                         "too long a path for a socket to ask its window to the front\n",
                         holder, folder.c_str());
            return ClaimResult::Refused;
        }
        if (outcome == Outcome::Silent) {
            std::fprintf(stderr,
                         "wavecycle: another copy (pid %d) is running but does not answer (is it "
                         "stopped?); not starting a second one beside it\n",
                         holder);
            return ClaimResult::Refused;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr,
                         "wavecycle: another copy (pid %d) has shown no window for %lld s; not "
                         "starting a second one beside it\n",
                         holder, static_cast<long long>(kHolderWait.count()));
            return ClaimResult::Refused;
        }
        // Starting, or saving on its way out: its lock is free as soon as it is gone.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool AnotherCopyClaimed() {
    Service& service = Svc();
    std::lock_guard guard(service.lock);
    return service.claimedPid != 0;
}

void NoteEnding() {
    Svc().ending.store(true);
}

void PublishClass(const std::wstring& className) {
    Service& service = Svc();
    std::lock_guard guard(service.lock);
    TakeClassLocked(service, className);
}

bool FindRemoteWindow(const std::wstring* className, const std::wstring* title, int& pid,
                      std::uint64_t& handle) {
    if (className == nullptr)
        return false;  // only a class has a socket
    Service& service = Svc();
    std::string folder;
    {
        std::lock_guard guard(service.lock);
        const std::wstring folded = Folded(*className);
        for (const Held& held : service.held) {
            if (held.folded == folded)
                return false;  // ours: nobody else has one
        }
        folder = RuntimeFolder(service.space, false);
    }
    if (!folder.empty() &&
        AskFind(ClassPath(folder, *className, "sock"), className, title, pid, handle))
        return true;
    // A second start stays one even when the holder has begun to end since.
    std::lock_guard guard(service.lock);
    if (service.claimedPid == 0 || service.claimedClass != Folded(*className))
        return false;
    pid = service.claimedPid;
    handle = service.claimedHandle;
    return true;
}

bool RaiseRemoteWindow(int pid, std::uint64_t handle) {
    Service& service = Svc();
    std::string path;
    {
        std::lock_guard guard(service.lock);
        const auto found = service.socketOf.find(pid);
        if (found != service.socketOf.end())
            path = found->second;
    }
    std::string reply;
    int peer = 0;
    const bool raised =
        !path.empty() &&
        Ask(path, "RAISE " + std::to_string(handle) + "\n", reply, &peer) == Outcome::Answered &&
        peer == pid && reply == "OK";
    {
        std::lock_guard guard(service.lock);
        if (service.held.empty() && service.secondStart != SecondStart::Raised)
            service.secondStart = raised ? SecondStart::Raised : SecondStart::NotRaised;
    }
    if (!raised)
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return raised;
}

SecondStart SecondStartOutcome() {
    Service& service = Svc();
    std::lock_guard guard(service.lock);
    return service.held.empty() ? service.secondStart : SecondStart::No;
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
    // What this process held belongs to the old device; its windows are published anew.
    if (!service.listeners.empty()) {
        const char stop = 1;
        if (write(service.stopPipe[1], &stop, 1) < 0) {
            // The listeners then end with the process.
        }
        for (std::thread& listener : service.listeners)
            listener.join();
        service.listeners.clear();
        close(service.stopPipe[0]);
        close(service.stopPipe[1]);
        service.stopPipe[0] = service.stopPipe[1] = -1;
    }
    for (const Held& held : service.held) {
        unlink(held.socketPath.c_str());
        unlink(held.lockPath.c_str());
        close(held.listenFd);
        close(held.lockFd);
    }
    service.held.clear();
    RemoveEmptyRuntimeFolders(service.space);
    service.space = name;
    service.claimedPid = 0;
    if (!service.exitHookInstalled) {
        service.exitHookInstalled = true;
        std::atexit(RemoveAtExit);  // the device's folder goes at exit, held in or not
    }
}

void ResetInstanceNamespace() {
    if (InstanceNamespace().empty())
        JoinInstanceNamespace("p" + std::to_string(getpid()));
}

}  // namespace platform::detail

namespace platform {

bool AnotherCopyRuns() {
    return detail::AnotherCopyClaimed();
}

}  // namespace platform
