/*
 * Puts the waiting thread to sleep until Wake sets a flag or the timeout passes, then clears the
 * flag.
 */
#include "platform/host/null_host.h"

namespace host {

void NullHost::WaitAndDispatch(std::chrono::milliseconds timeout, EventSink&) {
    std::unique_lock held(m_mutex);
    m_woken.wait_for(held, timeout, [this] { return m_wake; });
    m_wake = false;
}

void NullHost::Wake() {
    {
        std::lock_guard guard(m_mutex);
        m_wake = true;
    }
    m_woken.notify_all();
}

}  // namespace host
