// The write's fault plan (platform/registry/testing.h), which only the tests' build carries.
#pragma once

#include "platform/registry/testing.h"

namespace platform::registry {

using testing::Step;

#ifdef WAVECYCLE_TEST_HOOKS
// True (with errno set) when the test seam asks this step to fail; a kill ends the process here.
bool Injected(Step step);
#else
// The programs' build has no fault plan: every step runs.
constexpr bool Injected(Step) {
    return false;
}
#endif

}  // namespace platform::registry
