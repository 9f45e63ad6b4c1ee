// Tseng Labs ET3000: the ET4000's forerunner, with attribute register 16h but no KEY and no CRT
// controller register 33h, and its own segment select encoding.
#pragma once

#include "pcsim/adapters/vga/banked_mode.hpp"

namespace pcsim::vga {

class Et3000 : public SuperVgaChip {
public:
    static constexpr uint8_t ATC_MISCELLANEOUS = 0x16;
    static constexpr uint8_t MODE_640_480_256 = 0x2E;
    // Segment select: write segment in bits 0-2, read segment in bits 3-5, and in bits 6-7
    // the segment configuration, 01 for 64 KB segments.
    static constexpr uint8_t SEGMENTS_64K = 0x40;
    static constexpr uint8_t CONFIGURATION_BITS = 0xC0;

    std::string Name() const override { return "Tseng ET3000"; }
    uint8_t ExtendedModeNumber() const override { return MODE_640_480_256; }
    void Attach(VgaAdapter& adapter) override;
    std::optional<uint8_t> In(uint16_t port) override;
    bool Out(uint16_t port, uint8_t value) override;
    void SetExtendedMode(bool on) override;
    std::optional<PackedWindows> Packed() const override;

    uint8_t SegmentSelect() const { return segment_select_; }

private:
    VgaAdapter* adapter_ = nullptr;
    uint8_t segment_select_ = SEGMENTS_64K;
    // Its bits choose pixel paths the modes simulated here do not use: it holds what is
    // written and no more.
    uint8_t atc_miscellaneous_ = 0;
    bool extended_ = false;
};

}  // namespace pcsim::vga
