#include "platform/host/sdl/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace host {

WakePipe::WakePipe(std::function<void()> forward) : m_forward(std::move(forward)) {
    if (pipe2(m_pipe, O_CLOEXEC) == 0) {
        // A full pipe must never block a waker; one byte in flight is enough anyway.
        fcntl(m_pipe[1], F_SETFL, fcntl(m_pipe[1], F_GETFL) | O_NONBLOCK);
    } else {
        m_pipe[0] = m_pipe[1] = -1;
    }
}

WakePipe::~WakePipe() {
    if (m_forwarder.joinable()) {
        m_stopping.store(true);
        const char byte = 0;
        while (write(m_pipe[1], &byte, 1) < 0 && errno == EINTR) {
        }
        m_forwarder.join();
    }
    for (int fd : m_pipe) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void WakePipe::Signal() {
    if (m_signalled.exchange(true)) {
        return;  // a byte is already on its way
    }
    if (m_pipe[1] < 0) {
        Forward();
        return;
    }
    const char byte = 1;
    while (write(m_pipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

int WakePipe::ReadEnd() const {
    return m_forwarder.joinable() ? -1 : m_pipe[0];
}

void WakePipe::Take() {
    m_signalled.store(false);
    // At most one byte is on its way at a time, and the poll saw it: this read does not block.
    char buffer[64];
    while (read(m_pipe[0], buffer, sizeof buffer) < 0 && errno == EINTR) {
    }
}

void WakePipe::StartForwarding() {
    if (m_pipe[0] >= 0 && !m_forwarder.joinable()) {
        m_forwarder = std::thread([this] { ForwardWakes(); });
    }
}

void WakePipe::ForwardWakes() {
    char buffer[64];
    for (;;) {
        const ssize_t count = read(m_pipe[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0 || m_stopping.load()) {
            return;
        }
        Forward();
    }
}

void WakePipe::Forward() {
    m_signalled.store(false);
    m_forward();
}

}  // namespace host
