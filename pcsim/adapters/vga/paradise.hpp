// Paradise (Western Digital) PVGA: "VGA=" in its ROM, a lock register and bank register PR0A.
#pragma once

#include "pcsim/adapters/vga/banked_mode.hpp"

namespace pcsim::vga {

class Paradise : public SuperVgaChip {
public:
    static constexpr uint8_t PR0A_BANK = 0x09;  // graphics controller index: 4 KB units
    static constexpr uint8_t PR5_LOCK = 0x0F;   // graphics controller index
    static constexpr uint8_t UNLOCK = 0x05;     // low three bits of PR5 that open PR0-PR4
    static constexpr uint8_t MODE_640_480_256 = 0x5F;
    static constexpr uint16_t SIGNATURE_OFFSET = 0x007D;  // "VGA=" in the ROM at C000

    std::string Name() const override { return "Paradise"; }
    uint8_t ExtendedModeNumber() const override { return MODE_640_480_256; }
    void Attach(VgaAdapter& adapter) override;
    void SetExtendedMode(bool on) override;
    std::optional<PackedWindows> Packed() const override;

    bool Unlocked() const { return (pr5_ & 0x07) == UNLOCK; }

private:
    std::optional<uint8_t> Read(uint8_t index) const;
    bool Write(uint8_t index, uint8_t value);

    VgaAdapter* adapter_ = nullptr;
    uint8_t pr0a_ = 0;
    uint8_t pr5_ = 0;
    bool extended_ = false;
};

}  // namespace pcsim::vga
