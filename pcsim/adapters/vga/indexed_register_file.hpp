// An index/data register pair in front of a small file of data registers, as the VGA's
// sequencer, graphics controller and CRT controller each have one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "pcsim/adapters/vga/extended_registers.hpp"

namespace pcsim::vga {

// COUNT data registers at indexes 0 to COUNT-1. The index register keeps
// all eight bits: a super VGA chip may answer at any index past the standard file.
// Each data register keeps only the bits it implements; the others read back as 0. Which
// registers read back, and whether the index does, is the unit's own: the EGA's are mostly
// write-only. Indexes past the file go to the chip's extension, which may answer even where
// the standard registers are write-only.
template <std::size_t COUNT>
class IndexedRegisterFile {
public:
    static_assert(COUNT > 0 && COUNT <= 32, "readable registers are one bit each of a word");
    static constexpr uint8_t REGISTER_COUNT = static_cast<uint8_t>(COUNT);
    static constexpr uint32_t ALL_READABLE = COUNT == 32 ? ~0u : (1u << COUNT) - 1;

    // implemented[i]: the bits register i keeps. readable: bit i set where register i reads
    // back. index_readable: whether the index register reads back.
    constexpr IndexedRegisterFile(const std::array<uint8_t, COUNT>& implemented, uint32_t readable,
                                  bool index_readable)
        : implemented_(implemented), readable_(readable), index_readable_(index_readable) {}

    // The index port.
    void WriteIndex(uint8_t index) { index_ = index; }
    std::optional<uint8_t> ReadIndex() const {
        if (!index_readable_) return std::nullopt;
        return index_;
    }
    uint8_t Index() const { return index_; }

    // The data port, at the register the index selects.
    void WriteData(uint8_t value) {
        if (index_ < COUNT) {
            Set(index_, value);
            return;
        }
        extension_.Write(index_, value);
    }
    std::optional<uint8_t> ReadData() const {
        if (index_ >= COUNT) return extension_.Read(index_);
        if (!(readable_ & (1u << index_))) return std::nullopt;
        return registers_[index_];
    }

    // Direct access for the BIOS, which programs the registers from its tables, and for the
    // unit's own decoding. index is below COUNT.
    uint8_t Get(uint8_t index) const { return registers_[index]; }
    void Set(uint8_t index, uint8_t value) { registers_[index] = value & implemented_[index]; }

    void Extend(ExtendedRegisters extension) { extension_ = std::move(extension); }

private:
    std::array<uint8_t, COUNT> implemented_;
    uint32_t readable_;
    bool index_readable_;
    uint8_t index_ = 0;
    std::array<uint8_t, COUNT> registers_{};
    ExtendedRegisters extension_;
};

}  // namespace pcsim::vga
