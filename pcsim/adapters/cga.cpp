// The CGA: 16 KB at 0xB8000, the mode control register, and mode 06h with its even/odd lines.
#include "pcsim/adapters/cga.hpp"

#include <algorithm>

#include "pcsim/adapters/bitmap_render.hpp"
#include "pcsim/adapters/text_render.hpp"
#include "pcsim/machine.hpp"

namespace pcsim {

namespace {

constexpr uint16_t CRTC_INDEX = 0x3D4;
constexpr uint16_t CRTC_DATA = 0x3D5;
constexpr uint16_t MODE_CONTROL = 0x3D8;
constexpr uint16_t COLOUR_SELECT = 0x3D9;
constexpr uint16_t STATUS = 0x3DA;

constexpr uint8_t MODE_HIGH_RESOLUTION_GRAPHICS = 0x1E;  // 640 x 200, video on
constexpr uint8_t MODE_80_COLUMN_TEXT = 0x29;

constexpr uint64_t FRAME_NS = 16'683'000;  // 59.94 Hz
constexpr uint64_t RETRACE_NS = 1'000'000;

}  // namespace

Cga::Cga(Machine& machine) : Adapter(machine) {}

std::optional<uint8_t> Cga::In(uint16_t port) {
    if (port == STATUS) {
        // The retrace is the last millisecond of each frame of simulated time, from 15,683,000 ns
        // on. Bits 0 and 3 rise and fall together, so the status reads 0xF9 inside it and 0xF0
        // outside.
        bool retrace = machine_.GetClock().Now() % FRAME_NS >= FRAME_NS - RETRACE_NS;
        return static_cast<uint8_t>(0xF0 | (retrace ? 0x09 : 0x00));
    }
    if (port == CRTC_INDEX || port == CRTC_DATA || port == MODE_CONTROL || port == COLOUR_SELECT)
        return 0xFF;  // write-only registers
    return std::nullopt;
}

bool Cga::Out(uint16_t port, uint8_t value) {
    switch (port) {
        case CRTC_INDEX:
            crtc_index_ = value;
            return true;
        case CRTC_DATA:
            // Taken, so that the port counts as decoded, but the value is dropped: Render draws a
            // fixed geometry.
            return true;
        case MODE_CONTROL:
            mode_control_ = value;
            return true;
        case COLOUR_SELECT:
            colour_select_ = value;
            return true;
        default:
            return false;
    }
}

std::optional<uint8_t> Cga::ReadMemory(uint32_t address) {
    if (address < MEMORY_START) return std::nullopt;
    // The modulo makes the mirror: 0xBC010 reaches the same byte as 0xB8010.
    return memory_[(address - MEMORY_START) % MEMORY_SIZE];
}

bool Cga::WriteMemory(uint32_t address, uint8_t value) {
    if (address < MEMORY_START) return false;
    memory_[(address - MEMORY_START) % MEMORY_SIZE] = value;
    return true;
}

Adapter::MemoryRun Cga::WriteMemoryRun(uint32_t address, const uint8_t* bytes, uint32_t count) {
    // A run must be wholly decoded or wholly not, so it stops at the window's start: 5 bytes from
    // 0xB7FFE give {2, false}.
    if (address < MEMORY_START) return {std::min(count, MEMORY_START - address), false};
    for (uint32_t i = 0; i < count; ++i)
        memory_[(address + i - MEMORY_START) % MEMORY_SIZE] = bytes[i];
    return {count, true};
}

void Cga::SetMode(uint8_t mode) {
    // Bit 7 of the mode number asks for the memory to be kept. It is stripped before the switch,
    // so 0x86 sets mode 06h without clearing and mode_ holds 0x06.
    bool keep_memory = mode & 0x80;
    mode &= 0x7F;
    switch (mode) {
        case 0x06:
            // The machine hears of the change, true for graphics and false for text, before the
            // registers and memory take their new values.
            machine_.ModeChanging(true);
            mode_control_ = MODE_HIGH_RESOLUTION_GRAPHICS;
            colour_select_ = 0x0F;
            if (!keep_memory) memory_.fill(0);
            break;
        case 0x02:
        case 0x03:
            machine_.ModeChanging(false);
            mode_control_ = MODE_80_COLUMN_TEXT;
            colour_select_ = 0x00;
            // Blank text is a space (0x20) with attribute 0x07 in each two-byte cell, not zeros.
            if (!keep_memory)
                for (size_t i = 0; i < MEMORY_SIZE; i += 2)
                    memory_[i] = 0x20, memory_[i + 1] = 0x07;
            break;
        default:
            machine_.Fault("CGA BIOS: mode " + Hex(mode, 2) + " is not simulated");
            // Leaves before mode_ is set, so Mode() and function 0Fh still give the previous mode.
            return;
    }
    mode_ = mode;
}

void Cga::VideoBios(Regs& regs) {
    switch (regs.ah()) {
        case 0x00:
            SetMode(regs.al());
            break;
        case 0x0F:
            regs.set_al(mode_);
            regs.set_ah(80);
            // The active page goes back in BH, here page 0; BL keeps the caller's value.
            regs.bx &= 0x00FF;
            break;
        default:
            // Functions the CGA BIOS lacks (10h, 1Bh, 4Fh) return with the registers unchanged.
            break;
    }
}

Image Cga::Render() const {
    // Bit 1 of the register decides, not mode_: 0x1E has it and 0x29 does not, so a program's own
    // write to port 0x3D8 switches the picture too.
    if (mode_control_ & 0x02) {
        // Graphics: line n at (n >> 1) * 80 + (n & 1) * 0x2000.
        return RenderOneBitLines(
            640, 200,
            [this](int y, int i) {
                return memory_[static_cast<size_t>(y >> 1) * 80 +
                               static_cast<size_t>((y & 1) * 0x2000 + i)];
            },
            Rgb{0xFF, 0xFF, 0xFF});
    }
    return RenderTextBuffer(memory_, 8, TextColour);
}

}  // namespace pcsim
