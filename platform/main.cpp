// The program's start-up: the host, the instance, the signals, then WinMain.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "platform/core.h"
#include "platform/coredll.h"
#include "platform/host/host.h"
#include "platform/resources.h"
#ifndef WAVECYCLE_NO_HOST_SELECT
#include "platform/host/select.h"
#endif

namespace {

int g_signalPipe[2] = {-1, -1};

// Only write(2) here: the watcher thread does the rest outside the signal.
extern "C" void OnSignal(int signalNumber) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signalNumber);
    if (write(g_signalPipe[1], &byte, 1) < 0) {
        // A full pipe already holds a close request.
    }
    errno = saved;
}

void WatchSignals() {
    for (;;) {
        unsigned char byte;
        const ssize_t n = read(g_signalPipe[0], &byte, 1);
        if (n > 0) {
            // As the desktop's close button does: the foreground window is asked to close.
            platform::detail::PostCloseToForeground();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

void InstallSignalHandlers() {
    if (pipe2(g_signalPipe, O_CLOEXEC) != 0) return;
    fcntl(g_signalPipe[1], F_SETFL, fcntl(g_signalPipe[1], F_GETFL) | O_NONBLOCK);
    try {
        std::thread(WatchSignals).detach();
    } catch (const std::system_error&) {
        return;  // without the watcher the default actions stay
    }
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaction(signalNumber, &action, nullptr);
}

std::wstring CommandLine(int argc, char** argv) {
    std::wstring line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += L' ';
        const std::wstring argument = platform::detail::FromUtf8(argv[i]);
        const bool quote = argument.empty() || argument.find_first_of(L" \t\"") != std::wstring::npos;
        if (quote) line += L'"';
        for (wchar_t c : argument) {
            if (c == L'"') line += L'\\';
            line += c;
        }
        if (quote) line += L'"';
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
#ifndef WAVECYCLE_NO_HOST_SELECT
    std::string error;
    auto selected = host::CreateHostFromEnvironment(&error);
    if (!selected) {
        std::fprintf(stderr, "wavecycle: %s\n", error.c_str());
        return 2;
    }
    host::InstallHost(std::move(selected));
#endif
    const HINSTANCE instance = InstanceFromResourceTable(&kProgramResources);
    InstallSignalHandlers();
    std::wstring commandLine = CommandLine(argc, argv);
    const int result = WinMain(instance, nullptr, commandLine.data(), SW_SHOW);
    // The desktop host goes while the process is still whole (its window closes cleanly).
    host::InstallHost(nullptr);
    return result;
}
