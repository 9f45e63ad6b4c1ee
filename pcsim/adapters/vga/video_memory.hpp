// Video memory: four planes side by side, so that the four bytes at one plane offset are
// neighbours and a packed-pixel chip mode sees byte n of linear memory at plane n % 4.
#pragma once

#include <cstdint>
#include <vector>

namespace pcsim::vga {

class VideoMemory {
public:
    explicit VideoMemory(uint32_t bytes) : bytes_(bytes) {}

    uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
    uint32_t PlaneSize() const { return Size() / 4; }
    // The four plane bytes at one plane offset (wrapped to the plane size).
    uint8_t* Cell(uint32_t offset) { return &bytes_[(offset % PlaneSize()) * 4]; }
    uint8_t Plane(int plane, uint32_t offset) const {
        return bytes_[(offset % PlaneSize()) * 4 + static_cast<uint32_t>(plane)];
    }
    void SetPlane(int plane, uint32_t offset, uint8_t value) {
        bytes_[(offset % PlaneSize()) * 4 + static_cast<uint32_t>(plane)] = value;
    }
    // Memory as the packed-pixel modes address it.
    uint8_t Linear(uint32_t address) const { return bytes_[address % Size()]; }
    void Fill(uint8_t value) { bytes_.assign(bytes_.size(), value); }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace pcsim::vga
