// Scripted host, for tests that drive the real shell and program.
//
// Implements: takes pen, key and close events from the test thread and hands them to the
//             device on the main thread; keeps every presented frame's count and the latest
//             frame; records the device state the platform reports, the message boxes and the
//             raise requests; can pretend there is no display.
// Does not:   show a window or pixels on a desktop; block in a message box (it returns at once).
// Reads:      no environment variables.
// Depends on: the standard library only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/host/host.h"

namespace host {

class ScriptedHost : public Host {
  public:
    struct MessageBoxRecord {
        std::string caption;
        std::string text;
    };

    ScriptedHost();
    ~ScriptedHost() override;

    // Test side, any thread. Events reach the device at the main thread's next wait.
    void InjectPen(PenAction action, int x, int y);
    void InjectTap(int x, int y);  // pen down then up at the same point
    void InjectKey(std::uint32_t virtualKey, bool down, bool repeat = false);
    void InjectClose();
    // Pretend the desktop has no display: OpenWindow fails and HasScreen stays false.
    void SetDisplayAvailable(bool available);

    // Frames presented so far, and waiting for more (false on timeout).
    std::uint64_t FrameCount() const;
    bool WaitForFrameCount(std::uint64_t count, std::chrono::milliseconds timeout) const;
    // The latest presented frame; empty before the first.
    std::optional<Frame> LastFrame() const;

    // What the platform reported, oldest first.
    std::vector<DeviceEvent> DeviceEvents() const;
    std::vector<MessageBoxRecord> MessageBoxes() const;
    int RaiseCount() const;
    bool WindowOpen() const;
    std::string WindowTitle() const;
    Image WindowIcon() const;

    // Host
    const char* Name() const override { return "scripted"; }
    bool OpenWindow(const WindowDescription& description) override;
    void CloseWindow() override;
    bool HasScreen() const override;
    using Host::Present;
    void Present(FramePixels pixels) override;
    void WaitAndDispatch(std::chrono::milliseconds timeout, EventSink& sink) override;
    void Wake() override;
    bool ShowMessageBox(const std::string& caption, const std::string& text) override;
    void Raise() override;
    void Report(const DeviceEvent& event) override;

  private:
    struct Close {};
    using Event = std::variant<PenEvent, KeyEvent, Close>;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<Event> m_pending;
    bool m_woken = false;
    bool m_displayAvailable = true;
    bool m_windowOpen = false;
    std::string m_title;
    Image m_icon;
    std::uint64_t m_frameCount = 0;
    std::optional<Frame> m_lastFrame;
    std::vector<DeviceEvent> m_deviceEvents;
    std::vector<MessageBoxRecord> m_messageBoxes;
    int m_raiseCount = 0;
};

}  // namespace host
