// Runs the built wavecycle-report with arguments and collects what it printed and its exit code.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace report_test {

struct Run {
    int exitCode = -1;  // -1: did not start, did not end in time, or ended by a signal
    std::string out;
    std::string err;
};

// Starts the built report with `arguments` and `actions`, in this process's environment.
inline bool SpawnReport(const std::vector<std::string>& arguments,
                        const posix_spawn_file_actions_t& actions, pid_t& pid) {
    std::vector<std::string> args{WAVECYCLE_REPORT_PROGRAM};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    return posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) == 0;
}

// The child inherits this process's environment (XDG_CONFIG_HOME included) and works in
// `folder` when one is given; its standard output goes to `outputFile` when one is given.
inline Run RunReport(const std::vector<std::string>& arguments, const std::string& folder = {},
                     const std::string& outputFile = {}) {
    Run run;
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return run;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFile.empty()) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    pid_t pid = -1;
    const bool started = SpawnReport(arguments, actions, pid);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);

    // Both pipes until both close, within a bound: a hung child fails the test, not the suite.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = started ? 2 : 0;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(fds, 2, static_cast<int>(left.count())) <= 0) {
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n > 0) {
                sinks[i]->append(chunk, static_cast<std::size_t>(n));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    if (started) {
        if (open > 0) {
            kill(pid, SIGKILL);
        }
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && open == 0 && WIFEXITED(status)) {
            run.exitCode = WEXITSTATUS(status);
        }
    }
    return run;
}

}  // namespace report_test
