// The graphics controller's data path between the processor and the four planes.
#include "pcsim/adapters/vga/graphics_controller.hpp"

namespace pcsim::vga {

namespace {

// Set ANDs every stored value with these masks. Bit 6 of register 5 survives here but not in the
// EGA table, so an EGA can't hold the 256-colour bit.
constexpr std::array<uint8_t, GraphicsController::REGISTER_COUNT> VGA_BITS = {
    0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x7B, 0x0F, 0x0F, 0xFF};
constexpr std::array<uint8_t, GraphicsController::REGISTER_COUNT> EGA_BITS = {
    0x0F, 0x0F, 0x0F, 0x1F, 0x07, 0x3F, 0x0F, 0x0F, 0xFF};

// Memory map select (miscellaneous register bits 3-2): where the processor sees the planes.
constexpr MemoryWindow MEMORY_MAPS[4] = {
    {0xA0000, 0x20000},  // 00: A0000, 128 KB
    {0xA0000, 0x10000},  // 01: A0000, 64 KB
    {0xB0000, 0x08000},  // 10: B0000, 32 KB
    {0xB8000, 0x08000},  // 11: B8000, 32 KB
};

enum LogicalFunction : uint8_t { REPLACE = 0, AND = 1, OR = 2, XOR = 3 };

uint8_t RotateRight(uint8_t value, int count) {
    count &= 7;
    // A count of 0 makes both shifts 0 and leaves the value alone; 0x81 by 1 gives 0x40 | 0x80 =
    // 0xC0.
    return static_cast<uint8_t>((value >> count) | (value << ((8 - count) & 7)));
}

uint8_t Expand(bool bit) { return bit ? 0xFF : 0x00; }

}  // namespace

// The base is built before vga_, so its arguments must use the parameter.
GraphicsController::GraphicsController(bool vga)
    : IndexedRegisterFile(vga ? VGA_BITS : EGA_BITS, vga ? ALL_READABLE : 0, vga), vga_(vga) {}

MemoryWindow GraphicsController::Window() const {
    return MEMORY_MAPS[(Get(MISCELLANEOUS) >> 2) & 0x03];
}

uint8_t GraphicsController::Combine(uint8_t value, uint8_t latch) const {
    switch ((Get(DATA_ROTATE) >> 3) & 0x03) {
        case AND:
            return value & latch;
        case OR:
            return value | latch;
        case XOR:
            return value ^ latch;
        default:
            return value;
    }
}

// The latches come from the last Read, whatever offset that was at. An empty enable still returns
// true.
bool GraphicsController::Write(uint8_t* cell, uint8_t enable, uint8_t value) const {
    const uint8_t set_reset = Get(SET_RESET);
    const uint8_t enable_set_reset = Get(ENABLE_SET_RESET);
    const uint8_t rotated = RotateRight(value, Get(DATA_ROTATE) & 0x07);
    uint8_t bit_mask = Get(BIT_MASK);
    const int write_mode = Get(MODE) & 0x03;
    if (write_mode == 3) {
        if (!vga_) return false;  // the EGA has write modes 0 to 2 only
        // The rotated byte can only narrow the mask: 0xF0 with 0x3C leaves 0x30. Set/reset then
        // colours each enabled plane, whatever its enable bit says.
        bit_mask &= rotated;
    }
    for (int plane = 0; plane < 4; ++plane) {
        if (!(enable & (1 << plane))) continue;
        const uint8_t latch = latches_[static_cast<size_t>(plane)];
        uint8_t result = 0;
        switch (write_mode) {
            case 0: {
                uint8_t data =
                    (enable_set_reset & (1 << plane)) ? Expand(set_reset & (1 << plane)) : rotated;
                result = Combine(data, latch);
                break;
            }
            case 1:
                // The latch goes in whole, past the logical function and bit mask, so a Read
                // followed by this write copies four planes at once.
                cell[plane] = latch;
                continue;
            case 2:
                result = Combine(Expand(value & (1 << plane)), latch);
                break;
            case 3:
                result = Combine(Expand(set_reset & (1 << plane)), latch);
                break;
        }
        // Bits outside the mask come from the latch, not from the cell: result 0xFF, latch 0x0F
        // and mask 0x80 store 0x8F.
        cell[plane] = static_cast<uint8_t>((result & bit_mask) | (latch & ~bit_mask));
    }
    return true;
}

uint8_t GraphicsController::Read(const uint8_t* cell, int map) {
    // All four latches load in either read mode, as later writes depend on them. map must be 0 to
    // 3.
    for (int plane = 0; plane < 4; ++plane) latches_[static_cast<size_t>(plane)] = cell[plane];
    if (!(Get(MODE) & MODE_READ_COMPARE)) return latches_[static_cast<size_t>(map)];
    // Read mode 1: a bit is set where every plane that counts matches the colour compare.
    uint8_t differs = 0;
    for (int plane = 0; plane < 4; ++plane) {
        if (!(Get(COLOUR_DONT_CARE) & (1 << plane))) continue;
        // Latch 0xF0 against a set compare bit differs in 0x0F, so that plane alone yields 0xF0.
        // With no plane counted the answer is 0xFF.
        differs = static_cast<uint8_t>(differs | (latches_[static_cast<size_t>(plane)] ^
                                                  Expand(Get(COLOUR_COMPARE) & (1 << plane))));
    }
    return static_cast<uint8_t>(~differs);
}

}  // namespace pcsim::vga
