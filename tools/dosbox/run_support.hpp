// What both runners share: the run's own directory, bounded file reads, timed log lines.
#pragma once

#include <fcntl.h>
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dosbox/process.hpp"

namespace dosbox::detail {

namespace fs = std::filesystem;

// Characters that pass unquoted through DOSBox's mount command and config file.
inline constexpr std::string_view SAFE_PATH_CHARS =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-";
inline constexpr std::string_view DEFAULT_PATH = "/usr/local/bin:/usr/bin:/bin";
// What is kept of the program's output and of each log.
inline constexpr size_t MAX_OUTPUT_BYTES = 1024 * 1024;
inline constexpr size_t MAX_LOG_BYTES = 64 * 1024;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline Clock::duration FromSeconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

inline std::string Fixed(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

inline std::string FirstLine(std::string_view text) {
    const size_t end = text.find('\n');
    return std::string(text.substr(0, end));
}

// A directory of the run's own, removed with everything in it.
class TempDir {
public:
    TempDir() {
        const char* tmpdir = std::getenv("TMPDIR");
        std::string base = tmpdir && *tmpdir ? tmpdir : "/tmp";
        if (base.find_first_not_of(SAFE_PATH_CHARS) != std::string::npos) base = "/tmp";
        std::string pattern = base + "/picexe-dosbox-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot make a temporary directory in " + base + ": " +
                                     std::strerror(errno));
        }
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

inline void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// At most the first `limit` bytes: a program or DOSBox that writes without end within the time
// limit must not fill the memory.
inline std::vector<uint8_t> ReadFile(const fs::path& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(limit);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(limit));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

inline std::string ReadText(const fs::path& path) {
    const std::vector<uint8_t> bytes = ReadFile(path, MAX_LOG_BYTES);
    return {bytes.begin(), bytes.end()};
}

inline Fd OpenLog(const fs::path& path) {
    Fd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.Get() < 0) throw std::runtime_error("cannot create " + path.string());
    return fd;
}

// Timed lines about the run, for Result::log.
class Log {
public:
    explicit Log(Clock::time_point start) : start_(start) {}
    void Add(std::string_view line) {
        text_ += "[" + Fixed(Seconds(Clock::now() - start_), 3) + " s] ";
        text_ += line;
        text_ += '\n';
    }
    std::string Take() { return std::move(text_); }

private:
    Clock::time_point start_;
    std::string text_;
};

inline std::string PathVariable() {
    const char* path = std::getenv("PATH");
    return path && *path ? path : std::string(DEFAULT_PATH);
}

}  // namespace dosbox::detail
