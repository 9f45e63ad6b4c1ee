// Starts, watches and ends child processes for the DOSBox runner.
#include "tools/dosbox/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace dosbox::detail {
namespace {

constexpr auto WAIT_POLL = std::chrono::milliseconds(2);
// Used on the child's own failure paths. The parent learns the cause from the report pipe, not
// from this status.
constexpr int EXEC_FAILED = 127;
// Counts the /dev/null mapping the constructor adds, so a caller can pass at most seven. It sizes
// the fixed array in ExecChild, where allocating is not allowed.
constexpr size_t MAX_FDS = 8;
// A captured child that writes more is stopped as if it had run out of time.
constexpr size_t MAX_CAPTURED_BYTES = 64 * 1024 * 1024;
// Signals whose parent's dispositions or mask must not reach the child: the runner ends
// DOSBox and Xvfb with SIGTERM.
constexpr int RESET_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD};

std::string ErrnoText(int err) { return std::strerror(err); }

}  // namespace

void Fd::Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

void MakePipe(Fd& read_end, Fd& write_end) {
    int fds[2];
    // Setting the flag in the call that makes the pipe leaves no moment when an exec in another
    // thread's child could inherit an end and hold back end of file.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe: " + ErrnoText(errno));
    read_end.Reset(fds[0]);
    write_end.Reset(fds[1]);
}

int MillisecondsUntil(Clock::time_point deadline) {
    // Rounds up, so 0.4 ms left gives 1 and not a zero timeout that returns before the deadline; a
    // deadline already past gives 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

namespace {

// Tells the parent why the child could not start, then ends the child.
[[noreturn]] void Fail(int report_fd) {
    // Saved first, because write may change errno.
    const int err = errno;
    [[maybe_unused]] ssize_t ignored = write(report_fd, &err, sizeof err);
    // Unlike exit, this neither runs the parent's exit handlers nor flushes stdio buffers copied
    // by the fork.
    _exit(EXEC_FAILED);
}

// Runs in the forked child: only async-signal-safe calls until execve. `fds` holds at most
// MAX_FDS entries.
[[noreturn]] void ExecChild(const char* path, char* const* argv, char* const* envp,
                            const std::vector<FdMapping>& fds, int error_fd, pid_t parent) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) Fail(error_fd);
    // A parent that died before prctl took effect sends no death signal; the changed parent pid
    // reveals that case.
    if (getppid() != parent) _exit(EXEC_FAILED);

    int lowest_free = 0;
    // One above the highest target: targets 0, 1 and 2 give 3.
    for (const FdMapping& m : fds) lowest_free = std::max(lowest_free, m.child_fd + 1);
    // Park every source above the targets first, so no dup2 overwrites a source still needed.
    const int parked_error = fcntl(error_fd, F_DUPFD_CLOEXEC, lowest_free);
    if (parked_error < 0) Fail(error_fd);
    int parked[MAX_FDS];
    for (size_t i = 0; i < fds.size(); ++i) {
        // Parking also covers a source that already equals its target: dup2 onto itself would
        // leave close-on-exec set, while a copy from another number clears it.
        parked[i] = fcntl(fds[i].parent_fd, F_DUPFD, lowest_free);
        if (parked[i] < 0) Fail(parked_error);
    }
    for (size_t i = 0; i < fds.size(); ++i) {
        if (dup2(parked[i], fds[i].child_fd) < 0) Fail(parked_error);
    }
    // Closes everything from lowest_free up except the report descriptor: with 3 and 9, that is 3
    // to 8 here and 10 upwards below. When both are equal, there is nothing between them to close.
    if (parked_error > lowest_free)
        close_range(static_cast<unsigned>(lowest_free), static_cast<unsigned>(parked_error - 1), 0);
    close_range(static_cast<unsigned>(parked_error + 1), ~0U, 0);

    // A blocked mask and ignored signals survive execve, so a parent that blocks SIGTERM would
    // otherwise start children that Stop could end only with SIGKILL.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig : RESET_SIGNALS) sigaction(sig, &dfl, nullptr);

    execve(path, argv, envp);
    Fail(parked_error);
}

}  // namespace

std::optional<std::string> FindExecutable(std::string_view name) {
    if (name.find('/') != std::string_view::npos) {
        std::string path(name);
        if (access(path.c_str(), X_OK) == 0) return path;
        return std::nullopt;
    }
    const char* env_path = std::getenv("PATH");
    std::string_view dirs = env_path ? env_path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        // An empty PATH entry means the current directory: ":/bin" tries "." and then "/bin".
        if (dir.empty()) dir = ".";
        std::string path = dir + "/" + std::string(name);
        if (access(path.c_str(), X_OK) == 0) return path;
        if (colon == std::string_view::npos) return std::nullopt;
        dirs.remove_prefix(colon + 1);
    }
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::vector<FdMapping>& fds) {
    if (argv.empty()) throw std::invalid_argument("empty argument vector");
    const std::optional<std::string> path = FindExecutable(argv[0]);
    if (!path) throw std::runtime_error("cannot find " + argv[0] + " in PATH");

    // Everything the child touches is built before fork: it may not allocate.
    std::vector<char*> child_argv;
    for (const std::string& a : argv) child_argv.push_back(const_cast<char*>(a.c_str()));
    child_argv.push_back(nullptr);
    std::vector<char*> child_env;
    for (const std::string& e : env) child_env.push_back(const_cast<char*>(e.c_str()));
    child_env.push_back(nullptr);

    Fd null_in(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (null_in.Get() < 0) throw std::runtime_error("/dev/null: " + ErrnoText(errno));
    // Mappings are applied in order, so a caller's own mapping for descriptor 0 replaces
    // /dev/null.
    std::vector<FdMapping> all_fds{{STDIN_FILENO, null_in.Get()}};
    all_fds.insert(all_fds.end(), fds.begin(), fds.end());
    if (all_fds.size() > MAX_FDS) throw std::invalid_argument("too many descriptors for a child");

    Fd error_read, error_write;
    MakePipe(error_read, error_write);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork: " + ErrnoText(errno));
    if (pid_ == 0) {
        ExecChild(path->c_str(), child_argv.data(), child_env.data(), all_fds, error_write.Get(),
                  parent);
    }
    // While the parent holds its own write end, the read below could not reach end of file.
    error_write.Reset();
    int err = 0;
    ssize_t got;
    do {
        got = read(error_read.Get(), &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    // A successful execve closes the child's close-on-exec copy, so read returns 0; bytes received
    // are the errno from Fail. The destructor does not run when a constructor throws, so the child
    // is reaped here.
    if (got > 0) {
        waitpid(pid_, &status_, 0);
        reaped_ = true;
        throw std::runtime_error("cannot start " + *path + ": " + ErrnoText(err));
    }
}

Process::~Process() {
    // Once reaped, the pid may belong to another process, so it must not be signalled.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {}
    }
}

bool Process::Exited() {
    if (reaped_) return true;
    const pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) reaped_ = true;
    return reaped_;
}

bool Process::WaitUntil(Clock::time_point deadline) {
    // Exit is checked before the time, so a child that has already ended counts even when the
    // deadline is past.
    while (!Exited()) {
        const auto now = Clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(WAIT_POLL, deadline - now));
    }
    return true;
}

bool Process::Stop(std::chrono::milliseconds grace) {
    if (Exited()) return true;
    kill(pid_, SIGTERM);
    if (WaitUntil(Clock::now() + grace)) return true;
    // A child that exits just before this still holds its pid until waitpid, so the signal cannot
    // reach another process.
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {}
    reaped_ = true;
    return false;
}

Captured RunCaptured(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     Clock::time_point deadline) {
    Fd out_read, out_write, err_read, err_write;
    MakePipe(out_read, out_write);
    MakePipe(err_read, err_write);
    Process child(argv, env, {{STDOUT_FILENO, out_write.Get()}, {STDERR_FILENO, err_write.Get()}});
    // The parent's write ends must go, or the pipes would stay open after the child exits and the
    // loop would run on to the deadline.
    out_write.Reset();
    err_write.Reset();

    Captured result;
    std::string err_bytes;
    bool out_open = true, err_open = true;
    uint8_t buffer[65536];
    while (out_open || err_open) {
        pollfd pfds[2];
        nfds_t n = 0;
        // Both pipes are polled together, since a child blocked on one full pipe may never finish
        // the other. A closed one is left out, as its hang-up would wake poll at once every time.
        if (out_open) pfds[n++] = {out_read.Get(), POLLIN, 0};
        if (err_open) pfds[n++] = {err_read.Get(), POLLIN, 0};
        const int ready = poll(pfds, n, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;  // deadline, or poll failed: the child is killed below
        for (nfds_t i = 0; i < n; ++i) {
            if (pfds[i].revents == 0) continue;
            // The index does not tell the stream: once stdout has closed, stderr is in slot 0.
            const bool is_out = pfds[i].fd == out_read.Get();
            const ssize_t got = read(pfds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                (is_out ? out_open : err_open) = false;
            } else if (is_out) {
                result.out.insert(result.out.end(), buffer, buffer + got);
            } else {
                result.err.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(got));
            }
        }
        if (result.out.size() + result.err.size() > MAX_CAPTURED_BYTES) break;
    }
    // A child still running here is killed by ~Process.
    result.finished = !out_open && !err_open && child.WaitUntil(deadline);
    if (result.finished) result.status = child.Status();
    return result;
}

// Takes the raw wait status, not an exit code: on Linux 768 gives "exited with status 3" and 9
// gives "killed by signal 9".
std::string DescribeStatus(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
    return "ended with wait status " + std::to_string(status);
}

}  // namespace dosbox::detail
