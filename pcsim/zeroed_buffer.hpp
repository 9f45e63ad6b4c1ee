// Zero-filled memory for the simulated PC's RAM and video memory, handed from one machine to the
// next on the same thread. A machine's memories are a megabyte and more, of which a run touches
// little; a buffer given back clears the bytes its owner may have changed, so that the next
// machine of that size starts from zeros without the system mapping and clearing fresh pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pcsim {

class ZeroedBuffer {
public:
    // size bytes, all zero.
    explicit ZeroedBuffer(size_t size);
    ~ZeroedBuffer();
    ZeroedBuffer(const ZeroedBuffer&) = delete;
    ZeroedBuffer& operator=(const ZeroedBuffer&) = delete;

    size_t Size() const { return size_; }
    uint8_t* Data() { return bytes_.get(); }
    const uint8_t* Data() const { return bytes_.get(); }

    // Bytes [begin, end) may have been changed from zero. Outside the extent touched so far
    // every byte is zero.
    void Touch(size_t begin, size_t end) {
        if (begin < touched_begin_) touched_begin_ = begin;
        if (end > touched_end_) touched_end_ = end;
    }
    void TouchAll() { Touch(0, size_); }
    // Sets every byte to zero again, clearing only the extent touched.
    void Clear();

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_;
    size_t touched_begin_;
    size_t touched_end_ = 0;
};

}  // namespace pcsim
