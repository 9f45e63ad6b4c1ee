// Child processes started from argument vectors (never through a shell), with time limits.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dosbox::detail {

using Clock = std::chrono::steady_clock;

// Closes a descriptor when leaving scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&&) = delete;
    ~Fd() { Reset(); }
    int Get() const { return fd_; }
    void Reset(int fd = -1);

private:
    int fd_;
};

// A pipe whose ends are closed on exec; throws std::runtime_error.
void MakePipe(Fd& read_end, Fd& write_end);

// A poll() timeout that ends at the deadline (at most a minute at a time).
int MillisecondsUntil(Clock::time_point deadline);

// The child's descriptor child_fd is a copy of the parent's parent_fd.
struct FdMapping {
    int child_fd;
    int parent_fd;
};

// The full path of an executable found in PATH, if any.
std::optional<std::string> FindExecutable(std::string_view name);

// A running child. Its stdin is /dev/null, its other open descriptors are exactly `fds`, and it
// is killed if the thread that started it dies, so a crashed caller leaves no X server behind.
class Process {
public:
    // Throws std::runtime_error when argv[0] cannot be found or started.
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::vector<FdMapping>& fds);
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    // Kills and reaps a child still running.
    ~Process();

    pid_t Pid() const { return pid_; }
    bool Exited();
    // True when the child has exited by the deadline.
    bool WaitUntil(Clock::time_point deadline);
    // SIGTERM, and SIGKILL when the child has not exited after `grace`. True when SIGTERM did it.
    bool Stop(std::chrono::milliseconds grace);
    // The waitpid() status; only after the child exited.
    int Status() const { return status_; }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
};

struct Captured {
    bool finished = false;  // exited before the deadline
    int status = 0;         // waitpid() status when finished
    std::vector<uint8_t> out;
    std::string err;
};

// Runs a short-lived child to its end, collecting stdout and stderr; kills it at the deadline or
// when it writes more than 64 MB, and then reports it as not finished.
Captured RunCaptured(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     Clock::time_point deadline);

// "exited with status 3", "killed by signal 9": for logs.
std::string DescribeStatus(int status);

}  // namespace dosbox::detail
