// How a step of the store ended: the code the registry calls return and, for a failure, why in
// a few words. Each step returns one, so the reason goes up with its failure to the call that
// reports it.
#pragma once

#include <string>

#include "platform/coredll.h"

namespace platform::registry {

class [[nodiscard]] StoreResult {
  public:
    StoreResult() = default;
    // A code no step put into words (ERROR_INVALID_NAME, ...); converts, as the calls' codes do.
    StoreResult(LONG rc) : m_rc(rc) {}  // NOLINT(google-explicit-constructor)

    // Words of our own, where no system call failed.
    static StoreResult Because(std::string reason, LONG rc);
    // A failed system call: its errno as the calls' code (`otherwise` for one without a code of
    // its own), in the system's words ("No space left on device").
    static StoreResult FromErrno(int error, LONG otherwise);
    // The same for a file beside the store, which the words name: a store's line names only
    // the store.
    static StoreResult On(const std::string& what, int error, LONG otherwise);

    bool Ok() const { return m_rc == ERROR_SUCCESS; }
    LONG Code() const { return m_rc; }
    // "" for a success.
    std::string Reason() const;

  private:
    LONG m_rc = ERROR_SUCCESS;
    std::string m_reason;
};

// strerror's words for `error`.
std::string ErrnoText(int error);

}  // namespace platform::registry
