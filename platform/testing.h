// Test seam of the core services: start a fresh device and look at what the stand-in keeps.
#pragma once

#include <string>

#include "platform/coredll.h"

namespace platform::testing {

// Which taskbar windows the device has (the real device has "HHTaskbar").
enum class Taskbar { HHTaskbar, Tray, Both, None };

// A fresh device for the next test, on the calling thread, which becomes the main thread:
// every window and window class is gone, queues and foreground are empty, the cursor is at
// (0, 0), and the chosen taskbar windows exist, shown. Threads of an earlier test must have
// ended. The active host stays as it is.
void ResetDevice(Taskbar taskbar = Taskbar::HHTaskbar);

// The state SHFullScreen last set for a window (0 when never called).
DWORD FullScreenState(HWND window);

// The next CreateThread of this process fails with the given error code and starts nothing
// (the system refusing a thread cannot be provoked otherwise). ResetDevice forgets it.
void FailNextCreateThread(DWORD error);

// GetLocalTime returns `time` from now on; null gives the real clock back. ResetDevice gives it
// back too.
void FixLocalTime(const SYSTEMTIME* time);

// Processes find each other's windows (FindWindowW, SetForegroundWindow) only within one
// device. ResetDevice gives the process a device of its own, so tests running side by side
// never see each other; a helper process joins the test's device by its name.
std::string DeviceNamespace();
void JoinDeviceNamespace(const std::string& name);

}  // namespace platform::testing
