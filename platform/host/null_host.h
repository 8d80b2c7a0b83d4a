// Null host: the seam's own fallback, serving until a backend is installed (and again after
// InstallHost(nullptr)), so that ActiveHost always has one and the seam names no backend.
//
// Implements: a screen that is always there (OpenWindow succeeds, HasScreen is true), so the
//             device runs as it would in a window; waits that sleep until woken or timed out.
// Does not:   keep or show frames, deliver input, show a message box (the platform writes it
//             to stderr), raise anything.
// Reads:      no environment variables.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/host/host.h"

namespace host {

class NullHost final : public Host {
  public:
    const char* Name() const override { return "null"; }
    bool OpenWindow(const WindowDescription&) override { return true; }
    void CloseWindow() override {}
    bool HasScreen() const override { return true; }
    using Host::Present;
    void Present(FramePixels) override {}
    void WaitAndDispatch(std::chrono::milliseconds timeout, EventSink& sink) override;
    void Wake() override;
    bool ShowMessageBox(const std::string&, const std::string&) override { return false; }
    void Raise() override {}

  private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_wake = false;
};

}  // namespace host
