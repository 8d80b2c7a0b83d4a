// Starts a helper program with a pipe on its standard output, for tests that need a second
// process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace platform_test {

// A field of /proc/<pid>/status ("SigBlk", "PPid", "State"): its first word, empty when the
// process is gone.
inline std::string StatusField(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // Matching from the start of the line and including the colon keeps "Pid" from finding
        // "PPid:" or "TracerPid:".
        if (line.rfind(name + ":", 0) == 0) {
            std::istringstream rest(line.substr(name.size() + 1));
            std::string value;
            // Skips the tab after the colon and stops at the next blank, so "S (sleeping)" yields
            // "S".
            rest >> value;
            return value;
        }
    }
    return {};
}

// Owns one child and the read end of its output pipe. A failed start leaves Pid() at -1; a child
// still running at destruction is killed.
class ChildProcess {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& extraEnvironment = {}) {
        int out[2];
        // Close-on-exec keeps both pipe ends out of the child, apart from the copy that dup2 makes
        // as its standard output.
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // argv will point into these strings, so the vector must be complete first: growing it
        // later could move them and leave the pointers dangling.
        std::vector<std::string> args{program};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The extra entries go before the inherited ones because getenv commonly returns the first
        // match, which lets them override.
        std::vector<std::string> env(extraEnvironment);
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // While the parent held this end open, the pipe would not report end of file after the
        // child exits.
        close(out[1]);
        m_out = out[0];
    }

    ~ChildProcess() {
        // Once reaped, the pid may belong to another process and must not be signalled. A pid of
        // -1 would make kill address every process it may signal.
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            close(m_out);
    }

    pid_t Pid() const { return m_pid; }

    // The next line of its output, within the limit; empty when none came.
    std::string ReadLine(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        // One deadline covers the whole call, however many partial reads a line takes.
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // One read may bring several lines; those left in the buffer are served first, without
            // touching the pipe.
            const auto newline = m_buffer.find('\n');
            if (newline != std::string::npos) {
                std::string line = m_buffer.substr(0, newline);
                m_buffer.erase(0, newline + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return {};
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return {};
            char chunk[256];
            const ssize_t n = read(m_out, chunk, sizeof chunk);
            // End of file or an error. Text without a final newline stays in the buffer and is not
            // returned.
            if (n <= 0)
                return {};
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Exit status, or -1 when it did not end within the limit (or ended by a signal).
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            const pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                // Tells the destructor that there is nothing left to kill or wait for.
                m_reaped = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(2000);
        }
        return -1;
    }

  private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_reaped = false;
    std::string m_buffer;
};

}  // namespace platform_test
