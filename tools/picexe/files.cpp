// Whole-file input and output through POSIX descriptors, so that what is read is what was checked.
#include "files.hpp"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace picexe {

namespace fs = std::filesystem;

namespace {

// Tries this many temporary names before giving up on a folder.
constexpr int TEMPORARY_ATTEMPTS = 100;
constexpr size_t READ_CHUNK = 64 * 1024;

// Closes a descriptor when leaving scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    // Closes now, for the caller to see a failed close: the last write error may show only here.
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

std::string Reason() { return std::strerror(errno); }

std::string KindOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (S_ISFIFO(st.st_mode)) return "is a pipe, not a regular file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device, not a regular file";
    return "is not a regular file";
}

std::string TooLarge(const std::string& name, ReadLimit limit) {
    return name + ": longer than " + std::to_string(limit.bytes) + " bytes, " + limit.why;
}

void WriteAll(int fd, std::span<const uint8_t> bytes, const std::string& name) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) throw ToolError(name + ": write error: " + Reason());
        done += static_cast<size_t>(wrote);
    }
}

// The file that writing to path should replace: the target of a link, else path itself.
fs::path WriteTarget(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    fs::path target = fs::weakly_canonical(path, ec);
    return ec ? path : target;
}

}  // namespace

std::vector<uint8_t> ReadWholeFile(const fs::path& path, ReadLimit limit) {
    const std::string name = path.string();
    // Without O_NONBLOCK, opening a pipe that no one writes to would wait for a writer.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) throw ToolError(name + ": cannot open: " + Reason());
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0) throw ToolError(name + ": cannot read: " + Reason());
    if (!S_ISREG(st.st_mode)) throw ToolError(name + ": " + KindOf(st));
    if (static_cast<uint64_t>(st.st_size) > limit.bytes) throw ToolError(TooLarge(name, limit));

    // The size is only a hint: a file can grow, and some report none. Read to the end, but never
    // more than one byte past the limit.
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(st.st_size) + 1);
    while (true) {
        const size_t had = bytes.size();
        bytes.resize(had + std::min(READ_CHUNK, limit.bytes + 1 - had));
        const ssize_t got = ::read(fd.Get(), bytes.data() + had, bytes.size() - had);
        if (got < 0 && errno == EINTR) {
            bytes.resize(had);
            continue;
        }
        if (got < 0) throw ToolError(name + ": read error: " + Reason());
        bytes.resize(had + static_cast<size_t>(got));
        if (got == 0 || bytes.size() > limit.bytes) break;
    }
    if (bytes.size() > limit.bytes) throw ToolError(TooLarge(name, limit));
    return bytes;
}

void CheckNotAnInput(const fs::path& output, std::initializer_list<fs::path> inputs) {
    for (const fs::path& input : inputs) {
        std::error_code ec;
        if (fs::equivalent(output, input, ec))
            throw UsageError(output.string() + ": is the input " + input.string() +
                             "; give the output another name");
    }
}

namespace {

// Temporary names that exist right now, for a signal handler to remove: a slot is free (0),
// being filled (1) or holds a name (2).
constexpr int TEMPORARY_SLOTS = 64;
struct TemporarySlot {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
TemporarySlot temporaries[TEMPORARY_SLOTS];
constexpr int FATAL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesAndDie(int signal) {
    for (TemporarySlot& slot : temporaries)
        if (slot.state.load() == 2) ::unlink(slot.path);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void InstallSignalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : FATAL_SIGNALS) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
            struct sigaction action {};
            action.sa_handler = RemoveTemporariesAndDie;
            sigemptyset(&action.sa_mask);
            ::sigaction(sig, &action, nullptr);
        }
    });
}

// A temporary name, removed by a fatal signal until it is released.
class TemporaryName {
public:
    explicit TemporaryName(const fs::path& path) {
        InstallSignalHandlers();
        const std::string& text = path.native();
        if (text.size() >= PATH_MAX) return;
        for (TemporarySlot& slot : temporaries) {
            int free = 0;
            if (!slot.state.compare_exchange_strong(free, 1)) continue;
            std::memcpy(slot.path, text.c_str(), text.size() + 1);
            slot.state.store(2);
            slot_ = &slot;
            return;
        }
    }
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() {
        if (slot_) slot_->state.store(0);
    }

private:
    TemporarySlot* slot_ = nullptr;
};

bool IsSyncedAndClosed(Descriptor& fd) { return ::fsync(fd.Get()) == 0 && fd.Close(); }

std::string Exists(const std::string& name) {
    return name + ": exists already (--force replaces it)";
}

// A name beside target for this process's own use, made by `make` (which fails with EEXIST for
// a name that is taken); the name is registered for removal before it can exist.
template <typename Make>
fs::path MakeTemporary(const fs::path& target, const std::string& name,
                       std::optional<TemporaryName>& registered, Make make) {
    for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; ++attempt) {
        fs::path temporary = target;
        temporary += ".picexe-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        registered.emplace(temporary);
        if (make(temporary)) return temporary;
        registered.reset();
        if (errno != EEXIST) throw ToolError(name + ": cannot write: " + Reason());
    }
    throw ToolError(name + ": cannot write: no free temporary name beside it");
}

// Gives the temporary file its final name.
void Publish(const fs::path& temporary, const fs::path& target, Existing existing,
             const std::string& name) {
    if (existing == Existing::REPLACE) {
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            const std::string why = Reason();
            ::unlink(temporary.c_str());
            throw ToolError(name + ": cannot write: " + why);
        }
        return;
    }
    const int linked = ::link(temporary.c_str(), target.c_str());
    const int error = errno;
    ::unlink(temporary.c_str());
    if (linked != 0 && error == EEXIST) throw ToolError(Exists(name));
    errno = error;
    if (linked != 0) throw ToolError(name + ": cannot write: " + Reason());
}

// Through a named temporary file, for file systems without nameless ones.
void WriteThroughTemporaryName(const fs::path& target, std::span<const uint8_t> bytes,
                               Existing existing, const std::string& name) {
    std::optional<TemporaryName> registered;
    int created = -1;
    const fs::path temporary = MakeTemporary(target, name, registered, [&](const fs::path& p) {
        // The mode 0666 lets the umask decide, as for any new file.
        created = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return created >= 0;
    });
    Descriptor fd(created);
    try {
        WriteAll(fd.Get(), bytes, name);
        if (!IsSyncedAndClosed(fd)) throw ToolError(name + ": write error: " + Reason());
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    Publish(temporary, target, existing, name);
}

// Links a nameless file to a name; fails with EEXIST for a name that is taken.
bool LinkNameless(int fd, const fs::path& to) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno != ENOENT) return false;
    // Without /proc: the descriptor itself, which needs the right to find files by it.
    return ::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0;
}

}  // namespace

void CheckMayWrite(const fs::path& output, bool force) {
    // Only a file is kept from replacement; anything else is refused as the writer refuses it.
    std::error_code ec;
    if (!force && fs::is_regular_file(output, ec))
        throw ToolError(output.string() + ": exists already (--force replaces it)");
}

void WriteWholeFile(const fs::path& path, std::span<const uint8_t> bytes, Existing existing) {
    const std::string name = path.string();
    const fs::path target = existing == Existing::REPLACE ? WriteTarget(path) : path;
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (existing == Existing::KEEP && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            throw ToolError(Exists(name));
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
            throw ToolError(name + ": " + KindOf(st) + "; not overwritten");
    }
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw ToolError(name + ": " + KindOf(st) + "; not overwritten");

    // A file with no name in the folder it will be named in; the mode 0666 lets the umask
    // decide, as for any new file.
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    const int nameless = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (nameless < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return WriteThroughTemporaryName(target, bytes, existing, name);
        throw ToolError(name + ": cannot write: " + Reason());
    }
    Descriptor fd(nameless);
    WriteAll(fd.Get(), bytes, name);
    // On disk before it has a name.
    if (::fsync(fd.Get()) != 0) throw ToolError(name + ": write error: " + Reason());
    if (existing == Existing::KEEP) {
        if (LinkNameless(fd.Get(), target)) return;
        if (errno == EEXIST) throw ToolError(Exists(name));
        if (errno == EXDEV || errno == EPERM || errno == ENOENT)
            return WriteThroughTemporaryName(target, bytes, existing, name);
        throw ToolError(name + ": cannot write: " + Reason());
    }
    // Replacing takes a name of its own first, then a rename over the old file; the name lives
    // for the time of one rename and is removed on a fatal signal.
    std::optional<TemporaryName> registered;
    bool unlinkable = false;
    fs::path temporary;
    try {
        temporary = MakeTemporary(target, name, registered, [&](const fs::path& p) {
            if (LinkNameless(fd.Get(), p)) return true;
            if (errno != EEXIST) unlinkable = true;
            return false;
        });
    } catch (const ToolError&) {
        if (!unlinkable) throw;
        return WriteThroughTemporaryName(target, bytes, existing, name);
    }
    if (!fd.Close()) {
        ::unlink(temporary.c_str());
        throw ToolError(name + ": write error: " + Reason());
    }
    Publish(temporary, target, existing, name);
}

}  // namespace picexe
