// The thread's buffers given back, kept for the next machine.
#include "pcsim/zeroed_buffer.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace pcsim {

namespace {

// A few machines' worth: a test that keeps many machines alive at once gets fresh memory for
// the rest.
constexpr size_t KEPT_BYTES = 64u << 20;

struct Kept {
    size_t size;
    std::unique_ptr<uint8_t[]> bytes;  // all zero
};

// Machines that outlive the thread's pool (a static one, destroyed after it) free their own.
thread_local bool pool_gone = false;

struct Pool {
    std::vector<Kept> buffers;
    size_t bytes = 0;
    ~Pool() { pool_gone = true; }
};

thread_local Pool pool;

}  // namespace

ZeroedBuffer::ZeroedBuffer(size_t size)
    : size_(size), touched_((size + PAGE_BYTES - 1) / PAGE_BYTES) {
    if (pool_gone) {
        bytes_ = std::make_unique<uint8_t[]>(size);
        return;
    }
    for (size_t i = pool.buffers.size(); i-- > 0;) {
        if (pool.buffers[i].size != size) continue;
        bytes_ = std::move(pool.buffers[i].bytes);
        pool.buffers.erase(pool.buffers.begin() + static_cast<std::ptrdiff_t>(i));
        pool.bytes -= size;
        return;
    }
    bytes_ = std::make_unique<uint8_t[]>(size);  // value-initialised: zero
}

void ZeroedBuffer::Clear() {
    // Neighbouring pages in one call.
    for (size_t page = 0; page < touched_.size();) {
        if (!touched_[page]) {
            ++page;
            continue;
        }
        const size_t first = page;
        while (page < touched_.size() && touched_[page]) touched_[page++] = 0;
        const size_t begin = first * PAGE_BYTES;
        std::memset(bytes_.get() + begin, 0, std::min(size_, page * PAGE_BYTES) - begin);
    }
}

ZeroedBuffer::~ZeroedBuffer() {
    if (!bytes_ || pool_gone || pool.bytes + size_ > KEPT_BYTES) return;
    Clear();
    pool.bytes += size_;
    pool.buffers.push_back({size_, std::move(bytes_)});
}

}  // namespace pcsim
