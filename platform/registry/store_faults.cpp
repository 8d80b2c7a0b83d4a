#include "platform/registry/store_faults.h"

#ifndef WAVECYCLE_TEST_HOOKS
#error "the fault plan is the tests' build's only (platform/registry/CMakeLists.txt)"
#endif

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/registry_store.h"

namespace platform::registry {
namespace {

constexpr int kKill = -1;  // the fault plan's "error" that ends the process instead

std::atomic<int> g_faultStep{-1};
std::atomic<int> g_faultError{0};

}  // namespace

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
}  // namespace platform::registry
