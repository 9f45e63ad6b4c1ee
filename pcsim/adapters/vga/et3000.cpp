// The ET3000's attribute register 16h and its segment select register.
#include "pcsim/adapters/vga/et3000.hpp"

#include "pcsim/adapters/vga/ports.hpp"
#include "pcsim/adapters/vga/vga_adapter.hpp"

namespace pcsim::vga {

namespace {

constexpr uint32_t BANK_UNIT = 0x10000;

uint32_t WriteBase(uint8_t segment_select) { return (segment_select & 0x07) * BANK_UNIT; }
uint32_t ReadBase(uint8_t segment_select) { return (segment_select >> 3 & 0x07) * BANK_UNIT; }

}  // namespace

// The ET3000 has no KEY: its extended registers are always there. Its CRT controller ends at
// register 25h, so a probe of register 33h finds nothing.
void Et3000::Attach(VgaAdapter& adapter) {
    adapter_ = &adapter;
    adapter.Attributes().Extend({[this](uint8_t index) -> std::optional<uint8_t> {
                                     if (index != ATC_MISCELLANEOUS) return std::nullopt;
                                     return atc_miscellaneous_;
                                 },
                                 [this](uint8_t index, uint8_t value) {
                                     if (index != ATC_MISCELLANEOUS) return false;
                                     atc_miscellaneous_ = value;
                                     return true;
                                 }});
}

// The BIOS starts each mode at segment 0, in 64 KB segments.
void Et3000::SetExtendedMode(bool on) {
    extended_ = on;
    segment_select_ = SEGMENTS_64K;
}

std::optional<PackedWindows> Et3000::Packed() const {
    return Windows(extended_, *adapter_, ReadBase(segment_select_), WriteBase(segment_select_));
}

std::optional<uint8_t> Et3000::In(uint16_t port) {
    if (port == TSENG_SEGMENT_SELECT) return segment_select_;
    return std::nullopt;
}

bool Et3000::Out(uint16_t port, uint8_t value) {
    if (port != TSENG_SEGMENT_SELECT) return false;
    if ((value & CONFIGURATION_BITS) != SEGMENTS_64K)
        adapter_->Fault(
            "segment select with a segment configuration other than 64 KB; "
            "simulated as 64 KB segments");
    segment_select_ = value;
    adapter_->NoteBankChange(TSENG_SEGMENT_SELECT, ReadBase(value), WriteBase(value));
    return true;
}

}  // namespace pcsim::vga
