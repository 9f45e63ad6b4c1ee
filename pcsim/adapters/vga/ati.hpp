// ATI VGA Wonder: "761295520" and its extended register port in the ROM; bank in register B2h.
#pragma once

#include <array>

#include "pcsim/adapters/vga/banked_mode.hpp"

namespace pcsim::vga {

class Ati : public SuperVgaChip {
public:
    static constexpr uint8_t FIRST_EXTENDED = 0xA0;  // extended registers A0h-BFh
    static constexpr uint8_t BANK_REGISTER = 0xB2;   // bank in bits 1-4
    static constexpr uint8_t MODE_640_480_256 = 0x62;
    static constexpr uint16_t PORT_WORD_OFFSET = 0x0010;  // in the ROM at C000
    static constexpr uint16_t SIGNATURE_OFFSET = 0x0031;

    std::string Name() const override { return "ATI"; }
    uint8_t ExtendedModeNumber() const override { return MODE_640_480_256; }
    void Attach(VgaAdapter& adapter) override;
    std::optional<uint8_t> In(uint16_t port) override;
    bool Out(uint16_t port, uint8_t value) override;
    void SetExtendedMode(bool on) override;
    std::optional<PackedWindows> Packed() const override;

    uint8_t Extended(uint8_t index) const { return registers_[index - FIRST_EXTENDED]; }
    uint8_t Bank() const { return (Extended(BANK_REGISTER) >> 1) & 0x0F; }

private:
    bool Implemented(uint8_t index) const {
        return index >= FIRST_EXTENDED && index < FIRST_EXTENDED + 0x20;
    }

    VgaAdapter* adapter_ = nullptr;
    uint8_t index_ = 0;
    std::array<uint8_t, 0x20> registers_{};
    bool extended_ = false;
};

}  // namespace pcsim::vga
