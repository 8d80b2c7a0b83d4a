// The program's start-up: its two options, the host, the instance, the signals, then WinMain;
// at the end, one line on what the desktop did to the run, and the exit status.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "platform/coredll.h"
#include "platform/host/host.h"
#include "platform/host/select/select.h"
#include "platform/internal.h"
#include "platform/program_start.h"
#include "platform/resources.h"
#include "text/quoted_argument.h"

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

// A peer that went away (the X server at logout, a reader of stderr) makes a write fail with
// EPIPE, which Xlib takes as the display lost and the host ends the run on in order. At its
// default SIGPIPE would end the process in that write, wherever it comes: before the dates are
// saved, or without the program's own last line. The error box's process, this program again,
// inherits it ignored.
void IgnoreBrokenPipes() {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

// The chart's window: its title, and its class (the title followed by " WndCls").
constexpr wchar_t kWindowTitle[] = L"Wavecycle";
constexpr wchar_t kWindowClass[] = L"Wavecycle WndCls";

constexpr char kUsage[] =
    "Usage: wavecycle [--help | --version]\n"
    "A biorhythm chart of three people in a 240 x 320 window. It takes no other arguments: the\n"
    "dates are set in the window and kept in $XDG_CONFIG_HOME/wavecycle/registry.reg.\n"
    "Ctrl+S in the window saves the screen as a PNG in the pictures folder (XDG_PICTURES_DIR\n"
    "of $XDG_CONFIG_HOME/user-dirs.dirs, else the home folder).\n"
    "\n"
    "Environment:\n"
    "  WAVECYCLE_HOST      sdl (the default) shows the window; headless runs without one\n"
    "  WAVECYCLE_SNAPSHOT  with headless: a PNG file replaced with each new picture\n"
    "  WAVECYCLE_SCALE     1 to 8: the window's scale (default: the largest that fits)\n"
    "  DISPLAY             the X display the window opens on\n"
    "  WAYLAND_DISPLAY     the Wayland display, used when there is no X display\n"
    "  SDL_VIDEODRIVER     another SDL video driver instead of those two\n"
    "  XDG_CONFIG_HOME     the folder of wavecycle/registry.reg (default ~/.config)\n"
    "  HOME                where ~/.config is\n"
    "  XDG_RUNTIME_DIR     holds wavecycle/, the one-copy-at-a-time check's folder (unset:\n"
    "                      /tmp/wavecycle-UID instead)\n"
    "  TZ                  the time zone of today's date\n"
    "\n"
    "Exit status: 0 when the run ended well or another copy was brought to the front, 1 when\n"
    "it ended on an error (no display, the display lost, a screen it cannot draw on, the\n"
    "drawing failing, the dates not saved, a running copy that does not answer), 2 for an\n"
    "argument it does not take.\n";

// The program takes no arguments but these two, answered before anything starts. -1: go on.
int AnswerArguments(int argc, char** argv) {
    bool help = false;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            help = true;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            version = true;
        } else {
            std::fprintf(stderr,
                         "wavecycle: %s is not an argument it takes (see wavecycle --help)\n",
                         text::QuotedArgument(argv[i]).c_str());
            return 2;
        }
    }
    if (help) {
        std::fputs(kUsage, stdout);
    } else if (version) {
        std::printf("wavecycle %s\n", WAVECYCLE_VERSION);
    } else {
        return -1;
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// The run's last word: a second start that only raised the running copy, or a desktop that
// failed the run. The status is 1 whenever the desktop failed it.
int Farewell(int status, host::DisplayTrouble trouble, const std::string& reason) {
    using platform::detail::SecondStart;
    const char* display = std::getenv("DISPLAY");
    switch (trouble) {
        case host::DisplayTrouble::Missing:
            std::fprintf(stderr,
                         "wavecycle: no display to open the window on (%s%s%s); start it from a "
                         "desktop session, set DISPLAY, or set WAVECYCLE_HOST=headless for a "
                         "picture without a window\n",
                         display != nullptr && *display != '\0' ? "DISPLAY=" : "DISPLAY is not set",
                         display != nullptr && *display != '\0' ? display : "",
                         display != nullptr && *display != '\0' ? " does not answer" : "");
            return 1;
        case host::DisplayTrouble::Lost:
            std::fputs(host::kDisplayLostLine, stderr);
            return 1;
        case host::DisplayTrouble::Unusable:
            std::fprintf(stderr,
                         "wavecycle: the display answered, but the window cannot be drawn on it "
                         "(%s); use another display or set WAVECYCLE_HOST=headless for a picture "
                         "without a window\n",
                         reason.c_str());
            return 1;
        case host::DisplayTrouble::None:
            break;
    }
    if (status == 0) {
        switch (platform::detail::SecondStartOutcome()) {
            case SecondStart::Raised:
                std::fprintf(stderr,
                             "wavecycle: already running; its window was brought to the front\n");
                break;
            case SecondStart::NotRaised:
                std::fprintf(stderr,
                             "wavecycle: already running; its window did not answer the call to "
                             "the front\n");
                break;
            case SecondStart::No:
                break;
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int answered = AnswerArguments(argc, argv); answered >= 0)
        return answered;
    IgnoreBrokenPipes();
    InstallSignalWatcher();
    // One copy at a time, held from before the store is read until the process is gone; a start
    // that found the running copy goes on only to bring it forward.
    const platform::detail::ClaimResult claim =
        platform::detail::ClaimInstance(kWindowClass, kWindowTitle);
    if (claim == platform::detail::ClaimResult::Refused)
        return 1;
    // A second start only brings the running copy forward: it draws nothing.
    if (claim == platform::detail::ClaimResult::Holder)
        platform::RunProgramStartWork(kProgramResources);
    std::string error;  // already on stderr; the default host serves
    host::InstallHost(host::CreateHostFromEnvironment(&error));
    const HINSTANCE instance = InstanceFromResourceTable(&kProgramResources);
    // Every argument was answered above, so the entry point's command line is empty.
    wchar_t commandLine[] = L"";
    const int result = WinMain(instance, nullptr, commandLine, SW_SHOW);
    const host::DisplayTrouble trouble = host::ActiveHost().Trouble();
    const std::string reason = host::ActiveHost().TroubleReason();
    // The desktop host goes while the process is still whole (its window closes cleanly).
    host::InstallHost(nullptr);
    return Farewell(result, trouble, reason);
}
