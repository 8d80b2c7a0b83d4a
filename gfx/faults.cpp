// The fault plan of gfx/testing.h.
#include <array>
#include <limits>
#include <mutex>

#include "gfx/internal.h"
#include "gfx/testing.h"

namespace gfx {
namespace {

// Lets tests force the result of library calls. One mutex-guarded table holds, for each operation,
// a forced code, how many more calls it applies to and a call tally. The library's calls ask
// TakeFault first and return its code when there is one; ForceNext fills the table and CallCount
// reads the tally. GetKeyList must keep the highest value, or operations above it would share the
// spare slot.
constexpr std::size_t kOperationCount =
    static_cast<std::size_t>(testing::Operation::GetKeyList) + 1;

struct Plan {
    HRESULT code = GD_OK;
    int remaining = 0;
    int calls = 0;
};

struct FaultPlan {
    std::mutex mutex;
    std::array<Plan, kOperationCount + 1> plans{};  // the last catches values out of range
};

FaultPlan& ThePlan() {
    static FaultPlan plan;
    return plan;
}

std::size_t IndexOf(testing::Operation operation) {
    const auto index = static_cast<std::size_t>(operation);
    return index < kOperationCount ? index : kOperationCount;
}

}  // namespace

std::optional<HRESULT> TakeFault(testing::Operation operation) {
    FaultPlan& plan = ThePlan();
    std::lock_guard lock(plan.mutex);
    Plan& entry = plan.plans[IndexOf(operation)];
    if (entry.calls < std::numeric_limits<int>::max()) {
        ++entry.calls;
    }
    if (entry.remaining <= 0) {
        return std::nullopt;
    }
    --entry.remaining;
    return entry.code;
}

}  // namespace gfx

namespace gfx::testing {

void ForceNext(Operation operation, HRESULT code, int count) {
    FaultPlan& plan = ThePlan();
    std::lock_guard lock(plan.mutex);
    Plan& entry = plan.plans[IndexOf(operation)];
    entry.code = code;
    // Replaces whatever was left of an earlier plan; zero or less cancels it. The call tally
    // stays.
    entry.remaining = count > 0 ? count : 0;
}

void ClearFaults() {
    FaultPlan& plan = ThePlan();
    std::lock_guard lock(plan.mutex);
    plan.plans.fill(Plan{});
}

int CallCount(Operation operation) {
    FaultPlan& plan = ThePlan();
    std::lock_guard lock(plan.mutex);
    return plan.plans[IndexOf(operation)].calls;
}

}  // namespace gfx::testing
