/*
 * Plays the desktop for a test, with an event queue and a set of records behind one mutex. The
 * Inject calls queue events, and WaitAndDispatch takes the whole queue and passes it to the sink
 * in order. In the other direction, Present, Report and similar calls store what the platform did,
 * and the getters return copies, so a test can read them from its own thread.
 */
#include "platform/host/scripted/scripted_host.h"

#include <algorithm>

namespace host {

ScriptedHost::ScriptedHost() = default;
ScriptedHost::~ScriptedHost() = default;

void ScriptedHost::InjectPen(PenAction action, int x, int y) {
    {
        std::lock_guard guard(m_mutex);
        m_pending.emplace_back(PenEvent{action, x, y});
    }
    // notify_all, because tests in WaitForFrameCount sleep on the same condition variable and
    // could take a single notification meant for the dispatcher.
    m_changed.notify_all();
}

// Both events go in under one lock, so no other injected event lands between them and one dispatch
// delivers both.
void ScriptedHost::InjectTap(int x, int y) {
    {
        std::lock_guard guard(m_mutex);
        m_pending.emplace_back(PenEvent{PenAction::Down, x, y});
        m_pending.emplace_back(PenEvent{PenAction::Up, x, y});
    }
    m_changed.notify_all();
}

void ScriptedHost::InjectKey(std::uint32_t virtualKey, bool down, bool repeat) {
    {
        std::lock_guard guard(m_mutex);
        m_pending.emplace_back(KeyEvent{down, virtualKey, repeat});
    }
    m_changed.notify_all();
}

void ScriptedHost::InjectClose() {
    {
        std::lock_guard guard(m_mutex);
        m_pending.emplace_back(Close{});
    }
    m_changed.notify_all();
}

// Wakes nobody and leaves an open window marked open; the next OpenWindow or HasScreen sees the
// new value.
void ScriptedHost::SetDisplayAvailable(bool available) {
    std::lock_guard guard(m_mutex);
    m_displayAvailable = available;
}

std::uint64_t ScriptedHost::FrameCount() const {
    std::lock_guard guard(m_mutex);
    return m_frameCount;
}

// The count is a total since construction: with 3 frames presented, asking for 3 returns at once
// and asking for 4 waits for one more.
bool ScriptedHost::WaitForFrameCount(std::uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock held(m_mutex);
    return m_changed.wait_for(held, timeout, [&] { return m_frameCount >= count; });
}

std::optional<Frame> ScriptedHost::LastFrame() const {
    std::lock_guard guard(m_mutex);
    return m_lastFrame;
}

std::vector<DeviceEvent> ScriptedHost::DeviceEvents() const {
    std::lock_guard guard(m_mutex);
    return m_deviceEvents;
}

std::vector<ScriptedHost::MessageBoxRecord> ScriptedHost::MessageBoxes() const {
    std::lock_guard guard(m_mutex);
    return m_messageBoxes;
}

int ScriptedHost::RaiseCount() const {
    std::lock_guard guard(m_mutex);
    return m_raiseCount;
}

bool ScriptedHost::WindowOpen() const {
    std::lock_guard guard(m_mutex);
    return m_windowOpen;
}

std::string ScriptedHost::WindowTitle() const {
    std::lock_guard guard(m_mutex);
    return m_title;
}

Image ScriptedHost::WindowIcon() const {
    std::lock_guard guard(m_mutex);
    return m_icon;
}

bool ScriptedHost::OpenWindow(const WindowDescription& description) {
    std::lock_guard guard(m_mutex);
    if (!m_displayAvailable)
        return false;
    m_windowOpen = true;
    m_title = description.title;
    m_icon = description.icon;
    return true;
}

// The title and icon stay readable after the window closes.
void ScriptedHost::CloseWindow() {
    std::lock_guard guard(m_mutex);
    m_windowOpen = false;
}

// The screen is the desktop's, not the window's: only a missing display takes it away.
bool ScriptedHost::HasScreen() const {
    std::lock_guard guard(m_mutex);
    return m_displayAvailable;
}

void ScriptedHost::Present(FramePixels pixels) {
    {
        std::lock_guard guard(m_mutex);
        ++m_frameCount;
        // Stays empty until the first frame, so a test can tell no frame from a black one; later
        // frames overwrite the same storage.
        if (!m_lastFrame) {
            m_lastFrame.emplace();
        }
        std::copy(pixels.begin(), pixels.end(), m_lastFrame->pixels.begin());
    }
    m_changed.notify_all();
}

void ScriptedHost::WaitAndDispatch(std::chrono::milliseconds timeout, EventSink& sink) {
    std::deque<Event> events;
    {
        std::unique_lock held(m_mutex);
        // The condition is tested before sleeping, so an earlier wake or event returns at once.
        m_changed.wait_for(held, timeout, [this] { return m_woken || !m_pending.empty(); });
        // Several wakes before one wait count as a single wake.
        m_woken = false;
        // Events injected while the sink runs go into the emptied queue and wait for the next
        // call.
        events.swap(m_pending);
    }
    // The sink posts into the device's queues: never with our lock held.
    for (const Event& event : events) {
        if (const auto* pen = std::get_if<PenEvent>(&event)) {
            sink.OnPen(*pen);
        } else if (const auto* key = std::get_if<KeyEvent>(&event)) {
            sink.OnKey(*key);
        } else {
            sink.OnClose();
        }
    }
}

void ScriptedHost::Wake() {
    {
        std::lock_guard guard(m_mutex);
        m_woken = true;
    }
    m_changed.notify_all();
}

bool ScriptedHost::ShowMessageBox(const std::string& caption, const std::string& text) {
    std::lock_guard guard(m_mutex);
    m_messageBoxes.push_back(MessageBoxRecord{caption, text});
    // True reports the box as shown, so the platform does not write the text to stderr.
    return true;
}

void ScriptedHost::Raise() {
    std::lock_guard guard(m_mutex);
    ++m_raiseCount;
}

void ScriptedHost::Report(const DeviceEvent& event) {
    std::lock_guard guard(m_mutex);
    m_deviceEvents.push_back(event);
}

}  // namespace host
