// Test seam of the core services.
#include "platform/testing.h"

#include "platform/internal.h"

namespace platform::testing {

void ResetDevice(Taskbar taskbar) {
    detail::SetCreateThreadFailure(0);
    FixLocalTime(nullptr);
    detail::ResetWindows(taskbar);
    // A test device sees only the processes that join it, not tests running beside it.
    detail::ResetInstanceNamespace();
}

DWORD FullScreenState(HWND window) {
    return detail::FullScreenStateOf(window);
}

void FailNextCreateThread(DWORD error) {
    detail::SetCreateThreadFailure(error);
}

std::string DeviceNamespace() {
    return detail::InstanceNamespace();
}

void JoinDeviceNamespace(const std::string& name) {
    detail::JoinInstanceNamespace(name);
}

}  // namespace platform::testing
