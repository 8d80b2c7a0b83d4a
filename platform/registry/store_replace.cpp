#include "platform/registry/store_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string_view>

#include "platform/posix/file_io.h"
#include "platform/posix/private_file.h"
#include "platform/posix/system_calls.h"
#include "platform/registry/store_faults.h"

namespace platform::registry {
namespace {

bool SyncFolder(int folder) {
    return !Injected(Step::SyncFolder) && posix::SyncFolder(folder);
}

bool SyncFolder(const std::string& folder) {
    const posix::UniqueFd fd(posix::OpenFile(folder, O_RDONLY | O_DIRECTORY));
    return fd.Get() >= 0 && SyncFolder(fd.Get());
}

// A folder the store writes in is the user's own and no one else can write in it: elsewhere a
// planted link or file (a registry.reg leading to another of the user's files) could turn a
// save onto something else.
StoreResult CheckPrivateFolder(int fd, const std::string& folder) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        return StoreResult::On("the folder " + folder, errno, ERROR_CANTWRITE);
    }
    if (st.st_uid != ::geteuid()) {
        return StoreResult::Because(
            "the folder " + folder + " belongs to another user, so nothing is written there",
            ERROR_ACCESS_DENIED);
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return StoreResult::Because("the folder " + folder +
                                        " can be written by other users (mode " + mode +
                                        "), so nothing is written there",
                                    ERROR_ACCESS_DENIED);
    }
    return {};
}

// Temporary files left by writers that were killed (and the fixed name older versions used):
// the caller holds the lock, so none of them is in use. Only the user's own regular files go.
void RemoveStaleTemporaries(int folder, const std::string& name) {
    posix::UniqueFd listing(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    DIR* opened = listing.Get() >= 0 ? ::fdopendir(listing.Get()) : nullptr;
    if (opened == nullptr) {
        return;
    }
    listing.Release();  // the listing owns it now
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(opened, ::closedir);
    const std::string fixed = name + ".tmp";
    const std::string random = fixed + "-";
    while (const dirent* entry = ::readdir(dir.get())) {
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
}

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

}  // namespace

StoreResult MakePrivateFolder(const std::string& folder) {
    if (!MakeFolders(folder)) {
        return StoreResult::FromErrno(errno, ERROR_CANTWRITE);
    }
    const posix::UniqueFd fd(posix::OpenFile(folder, O_RDONLY | O_DIRECTORY));
    if (fd.Get() < 0) {
        return StoreResult::FromErrno(errno, ERROR_CANTWRITE);
    }
    return CheckPrivateFolder(fd.Get(), folder);
}

StoreResult Replace(const SaveTarget& target, const std::string& text, mode_t mode) {
    const posix::UniqueFd folder(posix::OpenFile(target.folder, O_RDONLY | O_DIRECTORY));
    if (folder.Get() < 0) {
        return StoreResult::FromErrno(errno, ERROR_CANTWRITE);
    }
    StoreResult checked = CheckPrivateFolder(folder.Get(), target.folder);
    if (!checked.Ok()) {
        return checked;
    }
    const std::string name = target.file.substr(target.file.rfind('/') + 1);
    RemoveStaleTemporaries(folder.Get(), name);
    posix::UniqueFd fd;
    std::string temp;
    if (!Injected(Step::OpenTemp)) {
        fd = posix::UniqueFd(posix::CreatePrivateFile(folder.Get(), name + ".tmp-", 0600, temp));
    }
    if (fd.Get() < 0) {
        return StoreResult::FromErrno(errno, ERROR_CANTWRITE);
    }
    const auto fail = [&folder, &temp, &fd](int error) {
        fd.Close();
        ::unlinkat(folder.Get(), temp.c_str(), 0);
        return StoreResult::FromErrno(error, ERROR_CANTWRITE);
    };
    if (Injected(Step::Write) || !posix::WriteAll(fd.Get(), text)) {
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
        return StoreResult::FromErrno(errno, ERROR_CANTWRITE);
    }
    return {};
}

StoreResult CopyAside(const StorePaths& paths, const SaveTarget& target, std::string& copy) {
    if (Injected(Step::Backup)) {
        return StoreResult::FromErrno(errno, ERROR_CANTWRITE);
    }
    const posix::UniqueFd in(posix::OpenFile(target.file, O_RDONLY | O_NONBLOCK));
    if (in.Get() < 0) {
        return StoreResult::FromErrno(errno, ERROR_CANTREAD);
    }
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = paths.file + ".bad-" + stamp;
    std::string name = base;
    posix::UniqueFd out;
    for (int n = 1; n < 100; ++n) {
        out =
            posix::UniqueFd(posix::OpenFile(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
        if (out.Get() >= 0 || errno != EEXIST) {
            break;
        }
        name = base + "-" + std::to_string(n);
    }
    if (out.Get() < 0) {
        return StoreResult::FromErrno(errno, ERROR_CANTWRITE);
    }
    const auto fail = [&name](int error) {
        ::unlink(name.c_str());
        return StoreResult::FromErrno(error, ERROR_CANTWRITE);
    };
    char buffer[16384];
    for (;;) {
        const ssize_t n = posix::ReadSome(in.Get(), buffer, sizeof buffer);
        if (n < 0 || !posix::WriteAll(out.Get(), std::string_view(buffer, static_cast<std::size_t>(
                                                                              n > 0 ? n : 0)))) {
            return fail(errno);
        }
        if (n == 0) {
            break;
        }
    }
    if (::fsync(out.Get()) != 0 || !out.Close() || !SyncFolder(paths.folder)) {
        return fail(errno);
    }
    copy = name;
    return {};
}

}  // namespace platform::registry
