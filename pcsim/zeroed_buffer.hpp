// Zero-filled memory for the simulated PC's RAM and video memory, handed from one machine to the
// next on the same thread. A machine's memories are a megabyte and more, of which a run touches
// little; a buffer given back clears the pages its owner may have changed, so that the next
// machine that needs no more starts from zeros without the system mapping and clearing fresh
// pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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

    // Bytes [begin, end) may have been changed from zero. Outside the pages touched so far
    // every byte is zero.
    void Touch(size_t begin, size_t end) {
        for (size_t page = begin / PAGE_BYTES; page * PAGE_BYTES < end; ++page) touched_[page] = 1;
    }
    void TouchAll() { Touch(0, size_); }
    // Sets every byte to zero again, clearing only the pages touched.
    void Clear();

private:
    // A run touches a few scattered stretches, such as a program, the BIOS's tables and a ROM.
    static constexpr size_t PAGE_BYTES = 4096;

    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_;
    size_t capacity_;               // of bytes_, which may be a larger buffer given back
    std::vector<uint8_t> touched_;  // one a page, 1 where touched
};

}  // namespace pcsim
