// Tseng Labs ET4000: the KEY that opens its extensions, the segment select register, and the
// extended attribute and CRTC registers the probe tests.
#pragma once

#include "pcsim/adapters/vga/banked_mode.hpp"

namespace pcsim::vga {

class Tseng : public SuperVgaChip {
public:
    static constexpr uint8_t KEY_HERCULES = 0x03;      // to port 0x3BF, then
    static constexpr uint8_t KEY_MODE_CONTROL = 0xA0;  // to the mode control port 0x3D8/0x3B8
    static constexpr uint8_t ATC_MISCELLANEOUS = 0x16;
    static constexpr uint8_t CRTC_EXTENDED_START = 0x33;
    static constexpr uint8_t MODE_640_480_256 = 0x2E;

    std::string Name() const override { return "Tseng ET4000"; }
    uint8_t ExtendedModeNumber() const override { return MODE_640_480_256; }
    void Attach(VgaAdapter& adapter) override;
    std::optional<uint8_t> In(uint16_t port) override;
    bool Out(uint16_t port, uint8_t value) override;
    void SetExtendedMode(bool on) override;
    std::optional<PackedWindows> Packed() const override;
    uint32_t StartAddressHigh() const override { return extended_start_ & 0x03; }

    bool Unlocked() const { return unlocked_; }
    uint8_t SegmentSelect() const { return segment_select_; }

private:
    uint16_t ModeControlPort() const;

    VgaAdapter* adapter_ = nullptr;
    uint8_t hercules_compatibility_ = 0;
    bool unlocked_ = false;
    uint8_t segment_select_ = 0;
    // Bits 4-5 choose the high-colour pixel paths and bit 7 bypasses the palette; the modes
    // simulated here use none of them, so the register holds what is written and no more.
    uint8_t atc_miscellaneous_ = 0;
    uint8_t extended_start_ = 0;  // bits 0-1: start address bits 16-17; bits 2-3 the cursor's
    bool extended_ = false;
};

}  // namespace pcsim::vga
