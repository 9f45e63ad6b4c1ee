// Whole-file input and output through POSIX descriptors, so that what is read is what was checked.
#include "files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

void WriteWholeFile(const fs::path& path, std::span<const uint8_t> bytes) {
    const std::string name = path.string();
    const fs::path target = WriteTarget(path);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw ToolError(name + ": " + KindOf(st) + "; not overwritten");

    // A fresh name in the same folder, so that the rename stays within one file system. The
    // mode 0666 lets the umask decide, as for any new file.
    fs::path temporary;
    int created = -1;
    for (int attempt = 0; created < 0 && attempt < TEMPORARY_ATTEMPTS; ++attempt) {
        temporary = target;
        temporary += ".picexe-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        created = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (created < 0 && errno != EEXIST) throw ToolError(name + ": cannot write: " + Reason());
    }
    if (created < 0) throw ToolError(name + ": cannot write: no free temporary name beside it");

    Descriptor fd(created);
    try {
        WriteAll(fd.Get(), bytes, name);
        // On disk before the rename makes it visible under its name.
        if (::fsync(fd.Get()) != 0 || !fd.Close())
            throw ToolError(name + ": write error: " + Reason());
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            throw ToolError(name + ": cannot write: " + Reason());
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

}  // namespace picexe
