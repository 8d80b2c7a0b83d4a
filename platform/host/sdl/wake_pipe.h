// Wakes the SDL host's main thread from any thread, a signal handler included.
//
// Signal sets a flag and writes one byte to a pipe: both async-signal-safe. The main thread
// waits on the pipe's read end itself and takes the byte with Take. Where it cannot (it waits
// inside SDL), StartForwarding starts a small thread that reads the byte and calls the forward
// function from an ordinary thread, where it may take locks and push an SDL event. Signals that
// come while a byte is on its way add nothing. Should the pipe not open, Signal forwards at
// once (no longer signal-safe, still never lost).
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace host {

class WakePipe {
  public:
    explicit WakePipe(std::function<void()> forward);
    // Stops the forwarder and waits for it: no forward runs after this returns.
    ~WakePipe();

    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    // Any thread, async-signal-safe: an atomic exchange and at most one write.
    void Signal();

    // The end to poll for reading; -1 without a pipe or once forwarding.
    int ReadEnd() const;
    // After a poll found the read end readable: takes the byte. What the signaller set before
    // signalling is to be looked at after this returns.
    void Take();
    // From then on the forwarding thread takes the bytes. Idempotent.
    void StartForwarding();

  private:
    void ForwardWakes();
    void Forward();

    const std::function<void()> m_forward;
    int m_pipe[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_signalled{false};
    std::thread m_forwarder;
};

}  // namespace host
