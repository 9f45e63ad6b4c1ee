// How much memory a batch of makes lets its decodes and conversions take at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>

namespace picexe {

// The memory a batch's inputs in flight may need together. One that needs more runs alone.
constexpr uint64_t BATCH_MEMORY = uint64_t{3} << 29;  // 1.5 GB

// The most one input can need while it is made, by the size of its file and the size of the
// picture its header states (read from the file's first bytes), and of the screen it is made
// for. An input whose header cannot be read is taken at the largest size the loader decodes.
uint64_t MemoryToMake(const std::filesystem::path& input, uint64_t screen_pixels);

// Shares a fixed amount of memory among threads: each takes what it needs, waiting until that
// much is free, and gives it back when done.
class MemoryBudget {
public:
    explicit MemoryBudget(uint64_t total) : total_(total) {}

    class Share {
    public:
        Share(MemoryBudget& budget, uint64_t bytes);
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        ~Share();

    private:
        MemoryBudget& budget_;
        uint64_t bytes_;
    };

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    const uint64_t total_;
    uint64_t used_ = 0;
};

}  // namespace picexe
