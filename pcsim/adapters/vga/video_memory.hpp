// Video memory: four planes side by side, so that the four bytes at one plane offset are
// neighbours and a packed-pixel chip mode sees byte n of linear memory at plane n % 4.
#pragma once

#include <cstdint>
#include <cstring>

#include "pcsim/zeroed_buffer.hpp"

namespace pcsim::vga {

class VideoMemory {
public:
    // All zero. bytes is a multiple of four.
    explicit VideoMemory(uint32_t bytes) : bytes_(bytes), plane_size_(bytes / 4) {}

    uint32_t Size() const { return static_cast<uint32_t>(bytes_.Size()); }
    uint32_t PlaneSize() const { return plane_size_; }
    // The four plane bytes at one plane offset (wrapped to the plane size), to change.
    uint8_t* Cell(uint32_t offset) {
        const uint32_t at = (offset % plane_size_) * 4;
        bytes_.Touch(at, at + 4);
        return bytes_.Data() + at;
    }
    // count cells from offset on, to change; offset + count is at most PlaneSize().
    uint8_t* Cells(uint32_t offset, uint32_t count) {
        bytes_.Touch(offset * 4, (offset + count) * 4);
        return bytes_.Data() + offset * 4;
    }
    // count bytes of linear memory from address on, to change; address + count is at most
    // Size().
    uint8_t* Bytes(uint32_t address, uint32_t count) {
        bytes_.Touch(address, address + count);
        return bytes_.Data() + address;
    }
    const uint8_t* Cell(uint32_t offset) const {
        return bytes_.Data() + (offset % plane_size_) * 4;
    }
    uint8_t Plane(int plane, uint32_t offset) const {
        return Cell(offset)[static_cast<uint32_t>(plane)];
    }
    void SetPlane(int plane, uint32_t offset, uint8_t value) {
        Cell(offset)[static_cast<uint32_t>(plane)] = value;
    }
    // Memory as the packed-pixel modes address it.
    uint8_t Linear(uint32_t address) const { return bytes_.Data()[address % Size()]; }
    // Zero clears only what was written since memory was last all zero.
    void Fill(uint8_t value) {
        if (value == 0) {
            bytes_.Clear();
            return;
        }
        std::memset(bytes_.Data(), value, bytes_.Size());
        bytes_.TouchAll();
    }

private:
    ZeroedBuffer bytes_;
    uint32_t plane_size_;
};

}  // namespace pcsim::vga
