// SDL connects to the desktop session's bus when its video starts, only for input methods and
// screen-saver inhibition, neither of which the program uses. Where no bus is named in the
// environment, libdbus would start one with dbus-launch (a fifth of a second) and leave it
// running. While one of these lives (around SDL's start) and only when the user named no bus,
// the environment names one that is not there, so SDL goes on without.
#pragma once

#include <stdlib.h>

namespace host {

class NoSessionBusStarted {
  public:
    NoSessionBusStarted() : m_set(getenv(kName) == nullptr) {
        if (m_set) {
            setenv(kName, "unix:path=/dev/null", 0);
        }
    }
    ~NoSessionBusStarted() {
        if (m_set) {
            unsetenv(kName);
        }
    }
    NoSessionBusStarted(const NoSessionBusStarted&) = delete;
    NoSessionBusStarted& operator=(const NoSessionBusStarted&) = delete;

  private:
    static constexpr const char* kName = "DBUS_SESSION_BUS_ADDRESS";
    bool m_set;
};

}  // namespace host
