// The IBM Monochrome Display Adapter and the Hercules Graphics Card, which extends it.
#pragma once

#include <array>
#include <vector>

#include "pcsim/adapter.hpp"

namespace pcsim {

class Monochrome : public Adapter {
public:
    static constexpr uint32_t MEMORY_START = 0xB0000;
    static constexpr uint32_t WINDOW_END = 0xB8000;

    // hercules: the graphics card, with 64 KB, the configuration switch and vertical sync in
    // bit 7 of the status port. Otherwise an MDA, with 4 KB and that bit steady.
    Monochrome(Machine& machine, bool hercules);

    std::optional<uint8_t> In(uint16_t port) override;
    bool Out(uint16_t port, uint8_t value) override;
    std::optional<uint8_t> ReadMemory(uint32_t address) override;
    bool WriteMemory(uint32_t address, uint8_t value) override;
    MemoryRun WriteMemoryRun(uint32_t address, const uint8_t* bytes, uint32_t count) override;
    void VideoBios(Regs& regs) override;
    uint8_t Mode() const override { return 0x07; }
    Image Render() const override;
    std::string Name() const override { return hercules_ ? "Hercules" : "MDA"; }

    uint8_t ModeControl() const { return mode_control_; }
    const std::vector<uint8_t>& Memory() const { return memory_; }

private:
    // Where the card stops decoding, from MEMORY_START on.
    uint32_t DecodedEnd() const;
    uint32_t MemoryIndex(uint32_t address) const;
    void SetTextMode();

    bool hercules_;
    std::vector<uint8_t> memory_;
    std::array<uint8_t, 12> crtc_{};
    uint8_t crtc_index_ = 0;
    uint8_t mode_control_ = 0x29;   // port 0x3B8: text, video on, blink
    uint8_t config_switch_ = 0x00;  // port 0x3BF
};

}  // namespace pcsim
