// The program under test as a child process: a clean environment of the test's choosing, its
// standard output and error kept in files, and an end that the test waits for with a limit.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class Child {
  public:
    // argv[0] is a path. Only the variables in env are set. Null, with the reason in *error,
    // when the process cannot be started.
    static std::unique_ptr<Child> Start(const std::vector<std::string>& argv,
                                        const std::map<std::string, std::string>& env,
                                        const std::string& stdoutPath,
                                        const std::string& stderrPath, std::string* error);
    // A child still running is killed: a failed test leaves nothing behind.
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Signal(int signalNumber);
    // Polls for the end; the raw wait status, or nothing while it still runs at the limit.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);
    bool Running();

  private:
    explicit Child(pid_t pid) : m_pid(pid) {}
    pid_t m_pid;
    std::optional<int> m_status;
};

// "exit code 0", "exit code 3", "killed by signal 9": for failure messages.
std::string DescribeStatus(int status);
bool ExitedWithZero(int status);
bool ExitedWith(int status, int code);

}  // namespace e2e
