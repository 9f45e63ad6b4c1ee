// The memory a make needs, and its share of a batch's memory.
#include "budget.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "convert/load.hpp"

namespace picexe {

namespace {

// The header of every format this tool reads is within the first bytes, past any metadata a
// camera writes before a JPEG's frame header.
constexpr size_t HEADER_BYTES = 1u << 20;
// Per decoded pixel: the RGBA picture and the decoder's buffers, most of which it gives back
// as the picture takes its memory.
constexpr uint64_t DECODE_BYTES_PER_PIXEL = 8;
// Per screen pixel: the linear-light canvas, its scaled source and the dithering's buffers.
constexpr uint64_t CONVERT_BYTES_PER_PIXEL = 96;
constexpr uint64_t CONVERT_BASE = 16u << 20;

}  // namespace

uint64_t MemoryToMake(const std::filesystem::path& input, uint64_t screen_pixels) {
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return CONVERT_BASE;  // it fails at once
    struct stat st {};
    std::vector<uint8_t> start;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        start.resize(std::min<uint64_t>(HEADER_BYTES, static_cast<uint64_t>(st.st_size)));
        const ssize_t got = ::pread(fd, start.data(), start.size(), 0);
        start.resize(got > 0 ? static_cast<size_t>(got) : 0);
    }
    ::close(fd);
    if (start.empty()) return CONVERT_BASE;
    uint64_t pixels = convert::MAX_PIXELS;
    if (const auto size = convert::PeekImageSize(start)) {
        pixels = uint64_t(size->width) * uint64_t(size->height);
        if (pixels > convert::MAX_PIXELS) pixels = 0;  // refused before anything is decoded
    }
    const uint64_t file =
        std::min<uint64_t>(static_cast<uint64_t>(st.st_size), convert::MAX_INPUT_BYTES);
    return file + pixels * DECODE_BYTES_PER_PIXEL + CONVERT_BASE +
           screen_pixels * CONVERT_BYTES_PER_PIXEL;
}

MemoryBudget::Share::Share(MemoryBudget& budget, uint64_t bytes)
    : budget_(budget), bytes_(std::min(bytes, budget.total_)) {
    std::unique_lock lock(budget_.mutex_);
    budget_.freed_.wait(lock, [&] { return budget_.used_ + bytes_ <= budget_.total_; });
    budget_.used_ += bytes_;
}

MemoryBudget::Share::~Share() {
    {
        std::lock_guard lock(budget_.mutex_);
        budget_.used_ -= bytes_;
    }
    budget_.freed_.notify_all();
}

}  // namespace picexe
