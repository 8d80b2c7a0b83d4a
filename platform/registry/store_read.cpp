#include "platform/registry/store_read.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/posix/file_io.h"
#include "platform/posix/system_calls.h"
#include "platform/registry/store_paths.h"

namespace platform::registry {
namespace {

using Found = RegistryStoreStatus::Found;

StoreRead Failed(StoreResult failure) {
    StoreRead read;
    read.found = Found::Failed;
    read.reason = failure.Reason();
    read.failure = std::move(failure);
    return read;
}

}  // namespace

StoreRead ReadStore(const std::string& file) {
    // O_NONBLOCK so a FIFO put in the file's place cannot hang the program.
    const posix::UniqueFd fd(posix::OpenFile(file, O_RDONLY | O_NONBLOCK));
    if (fd.Get() < 0) {
        if (errno != ENOENT) {
            return Failed(StoreResult::FromErrno(errno, ERROR_CANTREAD));
        }
        // A link to nothing is not "no file": the user meant it to lead somewhere, and a save
        // through it fails.
        struct stat link{};
        if (::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            return Failed(StoreResult::Because(std::string(kLinkToNothing), ERROR_CANTREAD));
        }
        return {};
    }
    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0) {
        return Failed(StoreResult::FromErrno(errno, ERROR_CANTREAD));
    }
    if (S_ISDIR(st.st_mode)) {
        return Failed(StoreResult::FromErrno(EISDIR, ERROR_CANTREAD));
    }
    if (!S_ISREG(st.st_mode)) {
        // A FIFO, a device, a socket.
        return Failed(StoreResult::Because("Not a regular file", ERROR_CANTREAD));
    }
    std::string text;
    if (!posix::ReadAll(fd.Get(), text, kMaxFileBytes)) {
        return Failed(StoreResult::FromErrno(errno, ERROR_CANTREAD));
    }
    ParseResult parsed = Parse(text);
    StoreRead read;
    read.found = parsed.found;
    read.document = std::move(parsed.document);
    read.reason = std::move(parsed.reason);
    read.attributes = st;
    return read;
}

}  // namespace platform::registry
