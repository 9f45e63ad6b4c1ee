// The ET4000's KEY sequence, its segment select register and its extended registers.
#include "pcsim/adapters/vga/tseng.hpp"

#include "pcsim/adapters/vga/ports.hpp"
#include "pcsim/adapters/vga/vga_adapter.hpp"

namespace pcsim::vga {

namespace {

constexpr uint32_t BANK_UNIT = 0x10000;
constexpr uint8_t EXTENDED_START_BITS = 0x0F;

// The low nibble places the write window and the high nibble the read window. A value of 0x21
// writes at 64 KB and reads at 128 KB, so a program can copy between two segments without
// switching in between.
uint32_t WriteBase(uint8_t segment_select) { return (segment_select & 0x0F) * BANK_UNIT; }
uint32_t ReadBase(uint8_t segment_select) { return (segment_select >> 4) * BANK_UNIT; }

}  // namespace

void Tseng::Attach(VgaAdapter& adapter) {
    adapter_ = &adapter;
    // Both registers exist only while the KEY is set; a plain VGA has neither.
    adapter.Attributes().Extend({[this](uint8_t index) -> std::optional<uint8_t> {
                                     if (!unlocked_ || index != ATC_MISCELLANEOUS)
                                         return std::nullopt;
                                     return atc_miscellaneous_;
                                 },
                                 [this](uint8_t index, uint8_t value) {
                                     if (!unlocked_ || index != ATC_MISCELLANEOUS) return false;
                                     atc_miscellaneous_ = value;
                                     return true;
                                 }});
    adapter.CrtController().Extend({[this](uint8_t index) -> std::optional<uint8_t> {
                                        if (!unlocked_ || index != CRTC_EXTENDED_START)
                                            return std::nullopt;
                                        return extended_start_;
                                    },
                                    [this](uint8_t index, uint8_t value) {
                                        if (!unlocked_ || index != CRTC_EXTENDED_START)
                                            return false;
                                        // Only the four low bits are stored, so 0xFF reads back as
                                        // 0x0F; StartAddressHigh() then passes on just bits 0-1.
                                        extended_start_ = value & EXTENDED_START_BITS;
                                        return true;
                                    }});
}

// The BIOS starts each mode at segment 0 with the KEY cleared.
void Tseng::SetExtendedMode(bool on) {
    extended_ = on;
    segment_select_ = 0;
    unlocked_ = false;
}

std::optional<PackedWindows> Tseng::Packed() const {
    return Windows(extended_, *adapter_, ReadBase(segment_select_), WriteBase(segment_select_));
}

// Worked out at each access, because the port moves with the adapter's colour or mono port
// setting.
uint16_t Tseng::ModeControlPort() const {
    return adapter_->General().ColourPorts() ? MODE_CONTROL_COLOUR : MODE_CONTROL_MONO;
}

std::optional<uint8_t> Tseng::In(uint16_t port) {
    // While locked, the port goes unanswered here, as on a card without the register.
    if (port == TSENG_SEGMENT_SELECT && unlocked_) return segment_select_;
    return std::nullopt;  // the KEY ports are write-only
}

bool Tseng::Out(uint16_t port, uint8_t value) {
    if (port == HERCULES_CONFIG) {
        hercules_compatibility_ = value;
        // Writing 0x03 only prepares the KEY and leaves the lock as it is; any other value locks
        // at once.
        if (value != KEY_HERCULES) unlocked_ = false;
        return true;
    }
    if (port == ModeControlPort()) {
        // The second step counts only if 0x03 is already in place, so 0xA0 followed by 0x03 stays
        // locked. Any value but 0xA0 locks again.
        unlocked_ = value == KEY_MODE_CONTROL && hercules_compatibility_ == KEY_HERCULES;
        return true;
    }
    if (port != TSENG_SEGMENT_SELECT) return false;
    // A locked write leaves the segment as it was, and false reports the port as not taken.
    if (!unlocked_) {
        adapter_->Fault("segment select written before the KEY; ignored");
        return false;
    }
    // Packed() derives both bases from this value whenever it is asked, so storing it is enough to
    // move the windows.
    segment_select_ = value;
    adapter_->NoteBankChange(TSENG_SEGMENT_SELECT, ReadBase(value), WriteBase(value));
    return true;
}

}  // namespace pcsim::vga
