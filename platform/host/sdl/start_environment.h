// What SDL's video start-up sets up for text input only, which the device has none of; keys
// are read from the key map, not through the input method.
//
// SDL connects to the desktop session's bus for input methods and screen-saver inhibition.
// Where no bus is named in the environment, libdbus would start one with dbus-launch (a fifth
// of a second) and leave it running. While a NoSessionBusStarted lives (around SDL's start)
// and only when the user named no bus, the environment names one that is not there.
//
// Xlib's input method reads the locale's whole Compose table (milliseconds and half a
// megabyte). While a NoComposeTable lives, and only when the user named no table, it reads an
// empty one instead (an anonymous file: Xlib takes only regular files).
//
// SDL opens the input method under the user's locale; in a UTF-8 one Xlib loads that locale's
// converters and tables too (about 0.4 MB that stay resident). While a CLocaleInputMethod
// lives, LC_ALL is C. SDL puts the program's own locale back after, which is C anyway: the
// program never sets one.
#pragma once

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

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

class NoComposeTable {
  public:
    NoComposeTable() {
        if (getenv(kName) != nullptr) {
            return;
        }
        m_fd = memfd_create("no-compose-table", MFD_CLOEXEC);
        if (m_fd >= 0) {
            setenv(kName, ("/proc/self/fd/" + std::to_string(m_fd)).c_str(), 0);
        }
    }
    ~NoComposeTable() {
        if (m_fd >= 0) {
            unsetenv(kName);
            close(m_fd);
        }
    }
    NoComposeTable(const NoComposeTable&) = delete;
    NoComposeTable& operator=(const NoComposeTable&) = delete;

  private:
    static constexpr const char* kName = "XCOMPOSEFILE";
    int m_fd = -1;
};

class CLocaleInputMethod {
  public:
    CLocaleInputMethod() {
        if (const char* value = getenv(kName)) {
            m_had = true;
            m_value = value;
        }
        setenv(kName, "C", 1);
    }
    ~CLocaleInputMethod() {
        if (m_had) {
            setenv(kName, m_value.c_str(), 1);
        } else {
            unsetenv(kName);
        }
    }
    CLocaleInputMethod(const CLocaleInputMethod&) = delete;
    CLocaleInputMethod& operator=(const CLocaleInputMethod&) = delete;

  private:
    static constexpr const char* kName = "LC_ALL";
    bool m_had = false;
    std::string m_value;
};

}  // namespace host
