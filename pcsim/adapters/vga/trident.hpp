// Trident TVGA 8900: the version register that switches old and new mode, and the new-mode bank.
#pragma once

#include "pcsim/adapters/vga/banked_mode.hpp"

namespace pcsim::vga {

class Trident : public SuperVgaChip {
public:
    static constexpr uint8_t VERSION = 0x0B;         // sequencer index; reading it selects new mode
    static constexpr uint8_t MODE_CONTROL_1 = 0x0D;  // sequencer index, one register per mode
    static constexpr uint8_t MODE_CONTROL_2 = 0x0E;  // new mode: the bank with bit 1 inverted
    static constexpr uint8_t BANK_INVERT = 0x02;
    static constexpr uint8_t MODE_640_480_256 = 0x5D;

    // version: what the version register reads.
    explicit Trident(uint8_t version) : version_(version) {}

    std::string Name() const override { return "Trident"; }
    uint8_t ExtendedModeNumber() const override { return MODE_640_480_256; }
    void Attach(VgaAdapter& adapter) override;
    void SetExtendedMode(bool on) override;
    std::optional<PackedWindows> Packed() const override;

    bool NewMode() const { return new_mode_; }
    uint8_t Bank() const { return (new_control_2_ ^ BANK_INVERT) & 0x0F; }

private:
    std::optional<uint8_t> Read(uint8_t index);
    bool Write(uint8_t index, uint8_t value);

    VgaAdapter* adapter_ = nullptr;
    uint8_t version_;
    bool new_mode_ = false;
    uint8_t old_control_1_ = 0;
    uint8_t old_control_2_ = 0;
    uint8_t new_control_1_ = 0;
    uint8_t new_control_2_ = BANK_INVERT;  // bank 0
    bool extended_ = false;
};

}  // namespace pcsim::vga
