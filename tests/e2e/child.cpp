/*
 * Starts a program with fork and execve and follows it to its end by polling waitpid. Start
 * prepares the argument and environment arrays and the three descriptors, and hands back a Child
 * that owns the new pid. The raw wait status is stored once, when WaitForExit reaps the process;
 * from then on that stored value answers later waits and stops Signal and the destructor from
 * using the pid. The free functions at the end interpret such a status.
 */
#include "child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace e2e {

std::unique_ptr<Child> Child::Start(const std::vector<std::string>& argv,
                                    const std::map<std::string, std::string>& env,
                                    const std::string& stdoutPath, const std::string& stderrPath,
                                    std::string* error) {
    if (argv.empty()) {
        *error = "nothing to start";
        return nullptr;
    }
    // Everything the child needs is built before the fork: after it only async-signal-safe
    // calls are allowed.
    std::vector<std::string> args(argv);
    std::vector<char*> argp;
    // By reference, since argp must point into the strings of args; args is not changed
    // afterwards, so the pointers hold until execve.
    for (std::string& a : args) {
        argp.push_back(a.data());
    }
    argp.push_back(nullptr);
    std::vector<std::string> vars;
    for (const auto& [name, value] : env) {
        vars.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& v : vars) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    const int out = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || err < 0 || in < 0) {
        *error = "cannot open the output files: " + std::string(std::strerror(errno));
        for (int fd : {out, err, in}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        return nullptr;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // A test process that dies takes the program with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died between fork and prctl, and then no death signal would come. A
        // changed parent pid shows that, and the child ends itself.
        if (getppid() != parent) {
            _exit(127);
        }
        // The copies made by dup2 lack the close-on-exec flag and survive execve, while the
        // O_CLOEXEC originals vanish.
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The test's own signal mask and dispositions are not the program's to inherit.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
            signal(s, SIG_DFL);
        }
        execve(argp[0], argp.data(), envp.data());
        // Reached when execve fails. Start has returned a Child by then, so a wrong path shows up
        // as exit code 127, not as null.
        _exit(127);
    }
    close(out);
    close(err);
    close(in);
    if (pid < 0) {
        *error = "fork: " + std::string(std::strerror(errno));
        return nullptr;
    }
    return std::unique_ptr<Child>(new Child(pid));
}

Child::~Child() {
    // Without a status the process is not reaped, so the pid is still its own; a reaped pid could
    // belong to another process.
    if (!m_status) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

bool Child::Signal(int signalNumber) {
    return !m_status && kill(m_pid, signalNumber) == 0;
}

std::optional<int> Child::WaitForExit(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!m_status) {
        int status = 0;
        // Polled before the deadline is checked, so even a limit of zero looks once.
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_status = status;
            break;
        }
        if (done < 0 && errno != EINTR) {
            break;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return m_status;
}

bool Child::Running() {
    return !WaitForExit(std::chrono::milliseconds(0));
}

std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) {
        return "exit code " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "wait status " + std::to_string(status);
}

bool ExitedWithZero(int status) {
    return ExitedWith(status, 0);
}

bool ExitedWith(int status, int code) {
    // The first test matters: on Linux a kill by signal 9 gives status 9, whose WEXITSTATUS is 0
    // and would pass for success.
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

}  // namespace e2e
