// The VGA's DAC: 256 colours of 6-bit red, green and blue, reached one component at a time.
#pragma once

#include <array>
#include <cstdint>

namespace pcsim::vga {

struct DacColour {
    uint8_t red = 0, green = 0, blue = 0;  // 0 to 63
    bool operator==(const DacColour&) const = default;
};

class Dac {
public:
    static constexpr uint16_t ENTRIES = 256;
    static constexpr uint8_t STATE_WRITING = 0x00;  // what port 0x3C7 reads
    static constexpr uint8_t STATE_READING = 0x03;

    void WriteIndex(uint8_t index);  // port 0x3C8
    void ReadIndex(uint8_t index);   // port 0x3C7
    void WriteData(uint8_t value);   // port 0x3C9
    uint8_t ReadData();
    uint8_t WriteIndexValue() const { return write_index_; }
    uint8_t State() const { return reading_ ? STATE_READING : STATE_WRITING; }
    void SetPelMask(uint8_t mask) { pel_mask_ = mask; }
    uint8_t PelMask() const { return pel_mask_; }

    const DacColour& Entry(uint8_t index) const { return entries_[index]; }
    const std::array<DacColour, ENTRIES>& Entries() const { return entries_; }
    void Load(uint8_t index, DacColour colour);
    // Which component the next data access takes: 0 red, 1 green, 2 blue.
    int Step() const { return step_; }

private:
    std::array<DacColour, ENTRIES> entries_{};
    uint8_t write_index_ = 0;
    uint8_t read_index_ = 0;
    int step_ = 0;
    bool reading_ = false;
    DacColour pending_{};
    uint8_t pel_mask_ = 0xFF;
};

}  // namespace pcsim::vga
