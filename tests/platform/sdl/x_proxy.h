// A display of its own in front of a test's X server, passing every byte both ways, until it is
// told to stop taking the clients' requests: from then on a client's next write fails (EPIPE)
// while its reads go on waiting, as for a server that went away while the client had nothing
// to read and was about to send something.
//
// Limits: Linux (abstract sockets); one thread copies with blocking writes, enough for the
// small requests and events a test's program exchanges.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace xtest {

class XProxy {
  public:
    // Null, with the reason in *error, when no display number is free or no thread starts.
    static std::unique_ptr<XProxy> Start(const std::string& serverDisplay, std::string* error);
    ~XProxy();
    XProxy(const XProxy&) = delete;
    XProxy& operator=(const XProxy&) = delete;

    const std::string& Display() const { return m_display; }  // ":N"
    // Every connection, those open and those still to come, stops taking requests.
    void StopTakingRequests();

  private:
    struct Link {
        int client = -1;
        int server = -1;
        bool deaf = false;  // the client's side shut for reading
    };
    XProxy(int listener, int wake, int wakeSender, std::string display, std::string server);
    void Run();
    bool Copy(int from, int to);

    int m_listener;
    int m_wake;  // read end: a byte ends the thread's wait
    int m_wakeSender;
    std::string m_display;
    std::string m_server;
    std::mutex m_mutex;
    bool m_deaf = false;
    bool m_stopping = false;
    std::vector<Link> m_links;  // the thread's own
    std::thread m_thread;
};

}  // namespace xtest
