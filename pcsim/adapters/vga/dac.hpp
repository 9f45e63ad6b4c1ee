// The VGA's DAC: 256 colours of 6-bit red, green and blue, reached one component at a time.
#pragma once

#include <array>
#include <cstddef>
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
    static constexpr uint8_t COMPONENT_BITS = 0x3F;

    // Port 0x3C8.
    void WriteIndex(uint8_t index) {
        write_index_ = index;
        step_ = 0;
        reading_ = false;
    }
    void ReadIndex(uint8_t index);  // port 0x3C7
    // Port 0x3C9. The three components are gathered and the entry is changed once the blue one
    // arrives, as the DAC does; the index then moves on, wrapping from 255 to 0.
    void WriteData(uint8_t value) { GatherComponent(value, write_index_, step_, pending_); }
    uint8_t ReadData();
    // Writes, one after another, to the write index port (index_port) or the data port (the
    // next), as WriteIndex and WriteData would, up to the first to another port; before_index(n,
    // value) before write n to the index. Returns how many it made.
    template <typename Writes, typename BeforeIndex>
    size_t WriteRun(const Writes& writes, uint16_t index_port, BeforeIndex before_index) {
        uint8_t index = write_index_;
        int step = step_;
        bool reading = reading_;
        DacColour pending = pending_;
        size_t n = 0;
        for (const auto& w : writes) {
            if (w.port != index_port && w.port != index_port + 1) break;
            if (w.port == index_port) {
                before_index(n, w.value);
                index = w.value;
                step = 0;
                reading = false;
            } else {
                GatherComponent(w.value, index, step, pending);
            }
            ++n;
        }
        write_index_ = index;
        step_ = step;
        reading_ = reading;
        pending_ = pending;
        return n;
    }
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
    // The component that step names: 0 red, 1 green, 2 blue. Setting it by value keeps a
    // colour being gathered in registers.
    static uint8_t Component(const DacColour& colour, int step) {
        return step == 0 ? colour.red : step == 1 ? colour.green : colour.blue;
    }
    static void SetComponent(DacColour& colour, int step, uint8_t value) {
        if (step == 0)
            colour.red = value;
        else if (step == 1)
            colour.green = value;
        else
            colour.blue = value;
    }
    // A data write to the entry at index, step components into pending.
    [[gnu::always_inline]] void GatherComponent(uint8_t value, uint8_t& index, int& step,
                                                DacColour& pending) {
        SetComponent(pending, step, static_cast<uint8_t>(value & COMPONENT_BITS));
        if (++step < 3) return;
        step = 0;
        entries_[index++] = pending;
    }

    std::array<DacColour, ENTRIES> entries_{};
    uint8_t write_index_ = 0;
    uint8_t read_index_ = 0;
    int step_ = 0;
    bool reading_ = false;
    DacColour pending_{};
    uint8_t pel_mask_ = 0xFF;
};

}  // namespace pcsim::vga
