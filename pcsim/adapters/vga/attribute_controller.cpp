// The attribute controller's flip-flop and the colour path from a pixel value to a DAC index.
#include "pcsim/adapters/vga/attribute_controller.hpp"

namespace pcsim::vga {

namespace {

// Bits each register implements: 16 palette registers, then 0x10-0x14.
constexpr uint8_t PALETTE_BITS = 0x3F;
constexpr std::array<uint8_t, 5> CONTROL_BITS = {0xEF, 0xFF, 0x3F, 0x0F, 0x0F};

}  // namespace

AttributeController::AttributeController(bool vga) : vga_(vga) {}

void AttributeController::Set(uint8_t index, uint8_t value) {
    registers_[index] =
        value & (index < PALETTE_COUNT ? PALETTE_BITS : CONTROL_BITS[index - PALETTE_COUNT]);
}

std::optional<std::string> AttributeController::Write(uint8_t value) {
    if (!expecting_data_) {
        index_ = value & (INDEX_BITS | PALETTE_ADDRESS_SOURCE);
        expecting_data_ = true;
        return std::nullopt;
    }
    expecting_data_ = false;
    uint8_t index = index_ & INDEX_BITS;
    if (index >= RegisterCount()) {
        extension_.Write(index, value);
        return std::nullopt;
    }
    // While the display owns the palette (address source set) the processor cannot load it.
    if (index < PALETTE_COUNT && DisplayEnabled())
        return "attribute palette register written while the palette address source bit is set";
    Set(index, value);
    return std::nullopt;
}

std::optional<uint8_t> AttributeController::ReadIndex() const {
    if (!vga_) return std::nullopt;
    return index_;
}

std::optional<uint8_t> AttributeController::ReadData() const {
    uint8_t index = index_ & INDEX_BITS;
    if (index >= RegisterCount()) return extension_.Read(index);
    if (!vga_) return std::nullopt;
    return registers_[index];
}

uint8_t AttributeController::Output(uint8_t pixel) const {
    uint8_t value = registers_[pixel & registers_[COLOUR_PLANE_ENABLE] & 0x0F];
    if (!vga_) return value;
    const uint8_t colour_select = registers_[COLOUR_SELECT];
    if (registers_[MODE_CONTROL] & MODE_P54_SELECT)
        value = static_cast<uint8_t>((value & 0x0F) | (colour_select & 0x03) << 4);
    return static_cast<uint8_t>((value & 0x3F) | (colour_select & 0x0C) << 4);
}

}  // namespace pcsim::vga
