// A second process for the single-instance tests: joins the test's device, shows a window
// (minimised, so that being raised is visible), says READY and then reports how it was raised.
//   instance_helper <device> <class> <title> [bound]
// With "bound" it first holds a socket bound at its own name but not listening, as a process
// caught between the two steps would, says BOUND and goes on only after SIGUSR1.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/coredll.h"
#include "platform/host/scripted/scripted_host.h"
#include "platform/testing.h"

namespace {

bool g_activated = false;

LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE)
        g_activated = true;
    return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring Wide(const char* text) {
    std::wstring out;
    for (const char* c = text; *c; ++c)
        out += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return out;
}

// Where the platform puts this process's socket within the device.
std::string SocketPath(const std::string& device) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/')
        return {};
    std::string folder = std::string(runtime) + "/wavecycle";
    mkdir(folder.c_str(), 0700);
    folder += "/device-" + device;
    mkdir(folder.c_str(), 0700);
    return folder + "/" + std::to_string(getpid()) + ".sock";
}

// Bound, never listening; the descriptor stays open for the rest of the process.
bool HoldBoundSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "bound") == 0))
        return 2;
    if (argc == 5) {
        // Before any thread exists, so that only sigwait takes it.
        sigset_t go;
        sigemptyset(&go);
        sigaddset(&go, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &go, nullptr);
        if (!HoldBoundSocket(SocketPath(argv[1])))
            return 5;
        std::printf("BOUND\n");
        std::fflush(stdout);
        int signalNumber = 0;
        sigwait(&go, &signalNumber);
    }
    auto owned = std::make_unique<host::ScriptedHost>();
    host::ScriptedHost* scripted = owned.get();
    host::InstallHost(std::move(owned));
    platform::testing::ResetDevice();
    platform::testing::JoinDeviceNamespace(argv[1]);
    const std::wstring className = Wide(argv[2]);
    const std::wstring title = Wide(argv[3]);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Procedure;
    wc.lpszClassName = className.c_str();
    if (RegisterClassW(&wc) == 0)
        return 3;
    HWND window = CreateWindowExW(0, className.c_str(), title.c_str(), WS_VISIBLE, 0, 0, 240, 320,
                                  nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr)
        return 4;
    ShowWindow(window, SW_MINIMIZE);
    g_activated = false;
    std::printf("READY\n");
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!g_activated && std::chrono::steady_clock::now() < end) {
        MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, 0);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    std::printf("RAISED activated=%d iconic=%d raises=%d foreground=%d\n", g_activated ? 1 : 0,
                IsIconic(window) ? 1 : 0, scripted->RaiseCount(),
                GetForegroundWindow() == window ? 1 : 0);
    std::fflush(stdout);
    DestroyWindow(window);
    return g_activated ? 0 : 1;
}
