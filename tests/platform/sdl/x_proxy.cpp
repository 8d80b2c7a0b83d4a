/*
 * Relays bytes between X clients and a real display on one worker thread, which polls the
 * listener, a wake pipe and both sockets of each link. Start binds and listens before that thread
 * exists, so clients can connect as soon as it returns. Each accepted client gets its own server
 * connection, and the pair stays in m_links until one end closes or a copy fails. m_mutex guards
 * the links and both flags; the thread lets go of it to wait in poll.
 */
#include "x_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "x_display.h"

namespace xtest {
namespace {

// Above the numbers the tests' servers take (the lowest free ones), so that the two seldom meet.
constexpr int kFirstNumber = 500;
constexpr int kLastNumber = 999;

}  // namespace

std::unique_ptr<XProxy> XProxy::Start(const std::string& serverDisplay, std::string* error) {
    int listener = -1;
    std::string display;
    // Binding is itself the test for a free number: with :500 taken, :501 is tried, and display
    // keeps the name that worked.
    for (int number = kFirstNumber; number <= kLastNumber && listener < 0; ++number) {
        display = ":" + std::to_string(number);
        listener = OpenDisplaySocket(display, DisplaySocketUse::Bind);
    }
    if (listener < 0) {
        *error = "no free display number";
        return nullptr;
    }
    int wake[2] = {-1, -1};
    // Neither failure leaves a pipe open, so the listener is all there is to close.
    if (listen(listener, 8) != 0 || pipe2(wake, O_CLOEXEC) != 0) {
        *error = "cannot listen";
        close(listener);
        return nullptr;
    }
    // The proxy owns the three descriptors from here; if the thread fails to start, its destructor
    // closes them and skips the join.
    std::unique_ptr<XProxy> proxy(new XProxy(listener, wake[0], wake[1], display, serverDisplay));
    try {
        proxy->m_thread = std::thread(&XProxy::Run, proxy.get());
    } catch (const std::system_error&) {
        *error = "no thread";
        return nullptr;
    }
    return proxy;
}

XProxy::XProxy(int listener, int wake, int wakeSender, std::string display, std::string server)
    : m_listener(listener),
      m_wake(wake),
      m_wakeSender(wakeSender),
      m_display(std::move(display)),
      m_server(std::move(server)) {}

XProxy::~XProxy() {
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        // Sent after the flag is set, so the woken thread finds m_stopping true.
        const char byte = 0;
        (void)!write(m_wakeSender, &byte, 1);
        m_thread.join();
    }
    for (const Link& link : m_links) {
        close(link.client);
        close(link.server);
    }
    close(m_wakeSender);
    close(m_wake);
    close(m_listener);
}

void XProxy::StopTakingRequests() {
    // The thread holds the lock while it copies, so no request is half passed on.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deaf = true;
    for (Link& link : m_links) {
        if (!link.deaf) {
            shutdown(link.client, SHUT_RD);
            link.deaf = true;
        }
    }
}

// Moves one read's worth. False means the link is finished; an interrupted read moves nothing and
// keeps it.
bool XProxy::Copy(int from, int to) {
    char buffer[65536];
    const ssize_t n = recv(from, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) {
        return true;
    }
    if (n <= 0) {
        return false;
    }
    for (ssize_t done = 0; done < n;) {
        // A send may be partial: 600 of 1000 bytes leaves 400 for the next turn. MSG_NOSIGNAL
        // turns a vanished peer into an error instead of a SIGPIPE that would end the process.
        const ssize_t sent = send(to, buffer + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        done += sent;
    }
    return true;
}

void XProxy::Run() {
    for (;;) {
        std::vector<pollfd> fds = {{m_listener, POLLIN, 0}, {m_wake, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const Link& link : m_links) {
                // A deaf client's side reads as ended; it is not read again.
                fds.push_back({link.deaf ? -1 : link.client, POLLIN, 0});
                fds.push_back({link.server, POLLIN, 0});
            }
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) {
            return;
        }
        // The links as polled: new ones are only appended below, after these.
        std::vector<bool> broken(m_links.size(), false);
        for (std::size_t i = 0; i < broken.size(); ++i) {
            const pollfd& client = fds[2 + 2 * i];
            const pollfd& server = fds[3 + 2 * i];
            // Deaf is checked again because StopTakingRequests may have run during the poll; the
            // shut socket then reads as ended, and copying would drop the link.
            if (!m_links[i].deaf && client.revents != 0 &&
                !Copy(m_links[i].client, m_links[i].server)) {
                broken[i] = true;
            }
            if (server.revents != 0 && !Copy(m_links[i].server, m_links[i].client)) {
                broken[i] = true;
            }
        }
        // Backwards, so an erase shifts only links already handled.
        for (std::size_t i = broken.size(); i-- > 0;) {
            if (broken[i]) {
                close(m_links[i].client);
                close(m_links[i].server);
                m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                const int server = OpenDisplaySocket(m_server, DisplaySocketUse::Connect);
                if (server < 0) {
                    close(client);
                } else {
                    if (m_deaf) {
                        shutdown(client, SHUT_RD);
                    }
                    m_links.push_back({client, server, m_deaf});
                }
            }
        }
    }
}

}  // namespace xtest
