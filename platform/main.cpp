// The program's start-up: the host, the instance, the signals, then WinMain.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <system_error>
#include <thread>

#include "platform/coredll.h"
#include "platform/host/host.h"
#include "platform/host/select/select.h"
#include "platform/internal.h"
#include "platform/resources.h"

namespace {

// SIGINT, SIGTERM and SIGHUP are blocked in every thread and taken by one watcher thread with
// sigwait: no code runs inside a signal handler at all, and the close request is posted from
// an ordinary thread.
sigset_t CloseSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

void WatchSignals() {
    const sigset_t set = CloseSignals();
    for (;;) {
        int signalNumber = 0;
        if (sigwait(&set, &signalNumber) != 0)
            return;
        // As the desktop's close button does: the foreground window is asked to close. An
        // error box holds the main thread until it goes, so it goes first (the host shows it
        // in a process of its own, which it ends).
        platform::detail::PostCloseToForeground();
        host::EndActiveMessageBox();
    }
}

// A forked child has no watcher thread: it takes the close signals itself, at their default
// action. (posix_spawn runs no fork handlers; whatever the platform spawns sets its own mask.)
void UnblockCloseSignalsInChild() {
    const sigset_t set = CloseSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Before any other thread exists, so that all of them inherit the mask.
void InstallSignalWatcher() {
    const sigset_t set = CloseSignals();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return;
    try {
        std::thread(WatchSignals).detach();
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_UNBLOCK, &set,
                        nullptr);  // without the watcher the default actions stay
        return;
    }
    pthread_atfork(nullptr, nullptr, UnblockCloseSignalsInChild);
}

std::wstring CommandLine(int argc, char** argv) {
    std::wstring line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += L' ';
        const std::wstring argument = platform::detail::FromUtf8(argv[i]);
        const bool quote =
            argument.empty() || argument.find_first_of(L" \t\"") != std::wstring::npos;
        if (quote)
            line += L'"';
        for (wchar_t c : argument) {
            if (c == L'"')
                line += L'\\';
            line += c;
        }
        if (quote)
            line += L'"';
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    InstallSignalWatcher();
    std::string error;  // already on stderr; the default host serves
    host::InstallHost(host::CreateHostFromEnvironment(&error));
    const HINSTANCE instance = InstanceFromResourceTable(&kProgramResources);
    std::wstring commandLine = CommandLine(argc, argv);
    const int result = WinMain(instance, nullptr, commandLine.data(), SW_SHOW);
    // The desktop host goes while the process is still whole (its window closes cleanly).
    host::InstallHost(nullptr);
    return result;
}
