// Headless host: no desktop window.
//
// Implements: keeps the latest presented frame in memory and, given a snapshot path, writes each
//             presented frame that differs from the one last written there as a 240 x 320
//             PNG, atomically (a temporary file of a random name made privately in the same
//             folder, then rename), so a reader never sees half a file and no planted link
//             redirects the write; a replaced file keeps its mode, a new one is 0600. The PNG
//             is compressed for speed rather than size. A
//             snapshot file removed while the program runs comes back with the next frame that
//             differs. Waits sleep until woken. SaveScreen writes the latest frame at factor 1.
// Does not:   deliver input; show a message box (the platform writes it to stderr); raise.
// Reads:      no environment variables; the selection passes WAVECYCLE_SNAPSHOT in.
// Depends on: libpng, loaded when the first snapshot is written (platform/host/png/).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/host/host.h"

namespace host {

class HeadlessHost : public Host {
  public:
    // An empty path writes no snapshots.
    explicit HeadlessHost(std::string snapshotPath = {});

    std::uint64_t FrameCount() const;
    std::optional<Frame> LastFrame() const;

    const char* Name() const override { return "headless"; }
    bool OpenWindow(const WindowDescription& description) override;
    void CloseWindow() override;
    bool HasScreen() const override { return true; }
    using Host::Present;
    void Present(FramePixels pixels) override;
    void WaitAndDispatch(std::chrono::milliseconds timeout, EventSink& sink) override;
    void Wake() override;
    Saved SaveScreen(const std::string& path, std::string* why) override;
    bool ShowMessageBox(const std::string& caption, const std::string& text) override;
    void Raise() override {}

  private:
    const std::string m_snapshotPath;
    mutable std::mutex m_mutex;            // guards the frames below
    std::atomic<std::uint32_t> m_wake{0};  // 1: a wake not yet taken by a wait
    std::uint64_t m_frameCount = 0;
    std::optional<Frame> m_lastFrame;
    std::mutex m_snapshotMutex;  // one writer at a time; guards the two below
    // The frame last written to the snapshot file (null before the first), and whether the
    // write succeeded.
    std::unique_ptr<Frame> m_written;
    bool m_writtenInFile = false;
    bool m_snapshotFailed = false;
};

std::unique_ptr<Host> CreateHeadlessHost(std::string snapshotPath);

// Writes a frame as an 8-bit RGB PNG at path, through a temporary file and a rename; false, and
// why in *why when it is known, when it could not.
bool WriteFramePng(const Frame& frame, const std::string& path, std::string* why = nullptr);

}  // namespace host
