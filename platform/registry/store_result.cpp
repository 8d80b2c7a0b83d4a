#include "platform/registry/store_result.h"

#include <cerrno>
#include <cstring>

namespace platform::registry {
namespace {

LONG CodeOf(int error, LONG otherwise) {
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

}  // namespace

StoreResult StoreResult::Because(std::string reason, LONG rc) {
    StoreResult result(rc);
    result.m_reason = std::move(reason);
    return result;
}

StoreResult StoreResult::FromErrno(int error, LONG otherwise) {
    const LONG rc = CodeOf(error, otherwise);
    return error != 0 ? Because(ErrnoText(error), rc) : StoreResult(rc);
}

StoreResult StoreResult::On(const std::string& what, int error, LONG otherwise) {
    return Because(what + ": " + ErrnoText(error), CodeOf(error, otherwise));
}

std::string StoreResult::Reason() const {
    if (Ok() || !m_reason.empty()) {
        return m_reason;
    }
    if (m_rc == ERROR_INVALID_PARAMETER || m_rc == ERROR_INVALID_NAME) {
        return "the value was refused (error " + std::to_string(m_rc) + ")";
    }
    return "the file could not be written (error " + std::to_string(m_rc) + ")";
}

std::string ErrnoText(int error) {
    char buffer[128];
    return ::strerror_r(error, buffer, sizeof buffer);  // the GNU form
}

}  // namespace platform::registry
