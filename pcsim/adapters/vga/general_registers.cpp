// The general registers, and the frame timing that input status 1 shows.
#include "pcsim/adapters/vga/general_registers.hpp"

#include "pcsim/adapters/vga/ports.hpp"

namespace pcsim::vga {

namespace {

// The VGA's sync polarities name the line count, and with it the refresh: 480 lines run at
// 60 Hz, 350 and 400 lines at 70 Hz. The EGA's 350 lines run at 60 Hz.
constexpr uint64_t FRAME_60_HZ_NS = 16'683'000;
constexpr uint64_t FRAME_70_HZ_NS = 14'268'000;
constexpr uint64_t VERTICAL_RETRACE_NS = 600'000;
constexpr uint64_t VGA_LINE_NS = 31'778;  // 31.47 kHz
constexpr uint64_t EGA_LINE_NS = 45'766;  // 21.85 kHz
constexpr uint64_t HORIZONTAL_BLANK_NS = 6'000;

}  // namespace

GeneralRegisters::GeneralRegisters(bool vga) : vga_(vga) {}

std::optional<uint8_t> GeneralRegisters::ReadMiscOutput() const {
    if (!vga_) return std::nullopt;
    return misc_output_;
}

std::optional<uint8_t> GeneralRegisters::ReadFeatureControl() const {
    if (!vga_) return std::nullopt;
    return feature_control_;
}

bool GeneralRegisters::ColourPorts() const { return misc_output_ & MISC_COLOUR_PORTS; }

uint16_t GeneralRegisters::CrtcIndexPort() const {
    return ColourPorts() ? CRTC_INDEX_COLOUR : CRTC_INDEX_MONO;
}

uint16_t GeneralRegisters::InputStatus1Port() const {
    return ColourPorts() ? INPUT_STATUS_1_COLOUR : INPUT_STATUS_1_MONO;
}

uint64_t GeneralRegisters::FrameNs() const {
    if (!vga_) return FRAME_60_HZ_NS;
    return (misc_output_ & MISC_SYNC_POLARITY) == MISC_SYNC_POLARITY ? FRAME_60_HZ_NS
                                                                     : FRAME_70_HZ_NS;
}

uint8_t GeneralRegisters::InputStatus1(uint64_t now_ns) const {
    const uint64_t frame = FrameNs();
    const uint64_t line = vga_ ? VGA_LINE_NS : EGA_LINE_NS;
    uint8_t status = 0;
    if (now_ns % frame >= frame - VERTICAL_RETRACE_NS)
        status |= STATUS_VERTICAL_RETRACE | STATUS_DISPLAY_DISABLED;
    if (now_ns % line >= line - HORIZONTAL_BLANK_NS) status |= STATUS_DISPLAY_DISABLED;
    return status;
}

}  // namespace pcsim::vga
