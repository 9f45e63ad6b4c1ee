// Oak Technology OTI: the index port that names the chip, and the bank register 11h.
#pragma once

#include <array>

#include "pcsim/adapters/vga/banked_mode.hpp"

namespace pcsim::vga {

class Oak : public SuperVgaChip {
public:
    static constexpr uint8_t INDEX_BITS = 0x1F;
    static constexpr uint8_t CHIP_ID = 0x60;        // bits 7-5 of the index port as read
    static constexpr uint8_t BANK_REGISTER = 0x11;  // write bank bits 0-3, read bank bits 4-7
    static constexpr uint8_t MODE_640_480_256 = 0x53;

    std::string Name() const override { return "Oak"; }
    uint8_t ExtendedModeNumber() const override { return MODE_640_480_256; }
    void Attach(VgaAdapter& adapter) override { adapter_ = &adapter; }
    std::optional<uint8_t> In(uint16_t port) override;
    bool Out(uint16_t port, uint8_t value) override;
    void SetExtendedMode(bool on) override;
    std::optional<PackedWindows> Packed() const override;

    uint8_t Register(uint8_t index) const { return registers_[index & INDEX_BITS]; }

private:
    VgaAdapter* adapter_ = nullptr;
    uint8_t index_ = 0;
    std::array<uint8_t, INDEX_BITS + 1> registers_{};
    bool extended_ = false;
};

}  // namespace pcsim::vga
