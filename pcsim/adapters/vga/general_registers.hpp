// The general registers: miscellaneous output, feature control, input status 0 and 1.
#pragma once

#include <cstdint>
#include <optional>

namespace pcsim::vga {

class GeneralRegisters {
public:
    static constexpr uint8_t STATUS_DISPLAY_DISABLED = 0x01;  // blanking, either direction
    static constexpr uint8_t STATUS_VERTICAL_RETRACE = 0x08;
    static constexpr uint8_t STATUS_0_SWITCH_SENSE = 0x10;

    // vga: the miscellaneous output register reads back at 0x3CC; on the EGA it is write-only.
    explicit GeneralRegisters(bool vga);

    void WriteMiscOutput(uint8_t value) { misc_output_ = value; }
    std::optional<uint8_t> ReadMiscOutput() const;
    void WriteFeatureControl(uint8_t value) { feature_control_ = value; }
    std::optional<uint8_t> ReadFeatureControl() const;
    uint8_t InputStatus0() const { return STATUS_0_SWITCH_SENSE; }
    // Input status 1 at a moment of simulated time.
    uint8_t InputStatus1(uint64_t now_ns) const;

    uint8_t MiscOutput() const { return misc_output_; }
    bool ColourPorts() const;
    uint16_t CrtcIndexPort() const;
    uint16_t InputStatus1Port() const;
    uint64_t FrameNs() const;

private:
    bool vga_;
    uint8_t misc_output_ = 0;
    uint8_t feature_control_ = 0;
};

}  // namespace pcsim::vga
