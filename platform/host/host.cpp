// The process's active host.
#include "platform/host/host.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "platform/host/null_host.h"
#include "platform/posix/never_destroyed.h"

namespace host {

namespace {

// Never destroyed: threads that end while the process exits may still wake the host.
struct Slot {
    std::mutex lock;
    std::shared_mutex swapping;  // shared while a wake is under way, exclusive to install
    std::unique_ptr<Host> owned;
    std::atomic<Host*> current{nullptr};
    std::atomic<std::uint64_t> calls{0};
};

Slot& TheSlot() {
    static posix::NeverDestroyed<Slot> slot;
    return *slot;
}

}  // namespace

Host& ActiveHost() {
    Slot& slot = TheSlot();
    // Only the calling thread reads the count in order with its own calls; another thread's
    // call that gives the host work wakes it as well.
    slot.calls.fetch_add(1, std::memory_order_relaxed);
    if (Host* host = slot.current.load(std::memory_order_acquire))
        return *host;
    std::lock_guard guard(slot.lock);
    if (!slot.owned) {
        slot.owned = std::make_unique<NullHost>();
        slot.current.store(slot.owned.get(), std::memory_order_release);
    }
    return *slot.owned;
}

std::unique_ptr<Host> InstallHost(std::unique_ptr<Host> host) {
    Slot& slot = TheSlot();
    std::unique_lock noWakes(slot.swapping);
    std::lock_guard guard(slot.lock);
    // Installing nothing puts the null host back, so ActiveHost always has one.
    if (!host)
        host = std::make_unique<NullHost>();
    std::unique_ptr<Host> old = std::move(slot.owned);
    slot.owned = std::move(host);
    slot.current.store(slot.owned.get(), std::memory_order_release);
    slot.calls.fetch_add(1, std::memory_order_relaxed);
    return old;
}

std::uint64_t HostCalls() {
    return TheSlot().calls.load(std::memory_order_relaxed);
}

void WakeActiveHost() {
    std::shared_lock waking(TheSlot().swapping);
    ActiveHost().Wake();
}

void EndActiveMessageBox() {
    std::shared_lock ending(TheSlot().swapping);
    ActiveHost().EndMessageBox();
}

}  // namespace host
