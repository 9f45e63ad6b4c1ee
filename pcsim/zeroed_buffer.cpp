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

// The smallest kept buffer that holds size bytes serves: machines of one kind ask for memories
// of many sizes (a VESA BIOS's card has the memory its mode information asks for).
ZeroedBuffer::ZeroedBuffer(size_t size)
    : size_(size), capacity_(size), touched_((size + PAGE_BYTES - 1) / PAGE_BYTES) {
    if (!pool_gone) {
        std::vector<Kept>& kept = pool.buffers;
        auto best = kept.end();
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->size >= size && (best == kept.end() || it->size < best->size)) best = it;
        if (best != kept.end()) {
            capacity_ = best->size;
            bytes_ = std::move(best->bytes);
            kept.erase(best);
            pool.bytes -= capacity_;
            return;
        }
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

// A full pool lets its oldest buffers go for this one.
ZeroedBuffer::~ZeroedBuffer() {
    if (!bytes_ || pool_gone || capacity_ > KEPT_BYTES) return;
    Clear();
    std::vector<Kept>& kept = pool.buffers;
    size_t gone = 0;
    while (pool.bytes + capacity_ > KEPT_BYTES) pool.bytes -= kept[gone++].size;
    kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(gone));
    pool.bytes += capacity_;
    kept.push_back({capacity_, std::move(bytes_)});
}

}  // namespace pcsim
