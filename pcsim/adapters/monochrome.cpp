// MDA and Hercules: CRT controller, display mode control, status and configuration switch.
#include "pcsim/adapters/monochrome.hpp"

#include <algorithm>

#include "pcsim/adapters/bitmap_render.hpp"
#include "pcsim/adapters/text_render.hpp"
#include "pcsim/machine.hpp"

namespace pcsim {

namespace {

constexpr uint16_t CRTC_INDEX = 0x3B4;
constexpr uint16_t CRTC_DATA = 0x3B5;
constexpr uint16_t MODE_CONTROL = 0x3B8;
constexpr uint16_t STATUS = 0x3BA;
constexpr uint16_t CONFIG_SWITCH = 0x3BF;

constexpr uint8_t MODE_GRAPHICS = 0x02;
constexpr uint8_t MODE_VIDEO_ON = 0x08;
constexpr uint8_t MODE_PAGE_1 = 0x80;
constexpr uint8_t CONFIG_ALLOW_GRAPHICS = 0x01;
constexpr uint8_t CONFIG_UPPER_PAGE = 0x02;

constexpr uint8_t STATUS_HORIZONTAL_DRIVE = 0x01;
constexpr uint8_t STATUS_VIDEO = 0x08;
constexpr uint8_t STATUS_NOT_VSYNC = 0x80;  // Hercules only: clear during vertical sync

constexpr uint64_t FRAME_NS = 20'000'000;  // 50 Hz
constexpr uint64_t VSYNC_NS = 1'200'000;
constexpr uint64_t LINE_NS = 54'000;  // 18.4 kHz
constexpr uint64_t HSYNC_NS = 8'000;

constexpr size_t MDA_MEMORY = 0x1000;
constexpr size_t HERCULES_MEMORY = 0x10000;

// Registers 0-11 of the 6845 as the BIOS programs them for 80 x 25 monochrome text.
constexpr std::array<uint8_t, 12> TEXT_CRTC = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06,
                                               0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};

// The 6845 registers that shape the screen, and how many of their bits the chip keeps.
constexpr size_t CRTC_HORIZONTAL_DISPLAYED = 1;  // characters per row
constexpr size_t CRTC_VERTICAL_DISPLAYED = 6;    // character rows, 7 bits
constexpr size_t CRTC_MAXIMUM_SCAN_LINE = 9;     // scan lines per row less one, 5 bits
constexpr uint8_t VERTICAL_DISPLAYED_BITS = 0x7F;
constexpr uint8_t MAXIMUM_SCAN_LINE_BITS = 0x1F;

// Hercules graphics: each character is two bytes, 16 pixels. Scan line s of a character row
// comes from 8 KB bank (s AND 3), addressed by the low 12 bits of the character address.
constexpr int GRAPHICS_CHARACTER_BYTES = 2;
constexpr size_t GRAPHICS_BANK = 0x2000;
constexpr size_t GRAPHICS_BANK_MASK = 0x1FFF;
constexpr size_t GRAPHICS_PAGE_1 = 0x8000;
// Text: a character byte and an attribute byte per cell, in the first 4 KB.
constexpr size_t TEXT_MASK = 0x0FFF;
constexpr int TEXT_CELL_WIDTH = 8;  // as RenderTextCells draws it

// A lit pixel of the graphics page is the monochrome monitor's full colour, shown as white; a
// text cell lights at the monitor's normal intensity.
constexpr Rgb GRAPHICS_LIT{0xFF, 0xFF, 0xFF};
constexpr Rgb TEXT_LIT{0xAA, 0xAA, 0xAA};

}  // namespace

Monochrome::Monochrome(Machine& machine, bool hercules)
    : Adapter(machine), hercules_(hercules), memory_(hercules ? HERCULES_MEMORY : MDA_MEMORY) {
    SetTextMode();
}

void Monochrome::SetTextMode() {
    crtc_ = TEXT_CRTC;
    mode_control_ = 0x29;
    for (size_t i = 0; i < 0x1000; i += 2) memory_[i] = 0x20, memory_[i + 1] = 0x07;
}

std::optional<uint8_t> Monochrome::In(uint16_t port) {
    switch (port) {
        case STATUS: {
            uint64_t now = machine_.GetClock().Now();
            uint8_t status = 0x70;
            if (now % LINE_NS < HSYNC_NS) status |= STATUS_HORIZONTAL_DRIVE;
            if (now % 3 == 0) status |= STATUS_VIDEO;
            if (hercules_ && now % FRAME_NS >= VSYNC_NS) status |= STATUS_NOT_VSYNC;
            return status;
        }
        case CRTC_DATA:
            return crtc_index_ < crtc_.size() ? std::optional<uint8_t>(0xFF) : std::nullopt;
        case CRTC_INDEX:
        case MODE_CONTROL:
            return 0xFF;  // write-only
        case CONFIG_SWITCH:
            return hercules_ ? std::optional<uint8_t>(0xFF) : std::nullopt;
        default:
            return std::nullopt;
    }
}

bool Monochrome::Out(uint16_t port, uint8_t value) {
    switch (port) {
        case CRTC_INDEX:
            crtc_index_ = value;
            return true;
        case CRTC_DATA:
            if (crtc_index_ < crtc_.size()) crtc_[crtc_index_] = value;
            return true;
        case MODE_CONTROL:
            // The configuration switch decides what the Hercules card takes: bit 0 the
            // graphics bit, bit 1 the page bit. The MDA has neither.
            if (!hercules_ || !(config_switch_ & CONFIG_ALLOW_GRAPHICS))
                value &= static_cast<uint8_t>(~MODE_GRAPHICS);
            if (!hercules_ || !(config_switch_ & CONFIG_UPPER_PAGE))
                value &= static_cast<uint8_t>(~MODE_PAGE_1);
            machine_.ModeChanging(value & MODE_GRAPHICS);
            mode_control_ = value;
            return true;
        case CONFIG_SWITCH:
            if (!hercules_) return false;
            config_switch_ = value;
            return true;
        default:
            return false;
    }
}

uint32_t Monochrome::MemoryIndex(uint32_t address) const {
    uint32_t offset = address - MEMORY_START;
    return hercules_ ? offset : offset % MDA_MEMORY;
}

// The upper 32 KB page decodes only with its configuration bit set.
uint32_t Monochrome::DecodedEnd() const {
    return hercules_ && (config_switch_ & CONFIG_UPPER_PAGE) ? MEMORY_START + HERCULES_MEMORY
                                                             : WINDOW_END;
}

std::optional<uint8_t> Monochrome::ReadMemory(uint32_t address) {
    if (address < MEMORY_START || address >= DecodedEnd()) return std::nullopt;
    return memory_[MemoryIndex(address)];
}

bool Monochrome::WriteMemory(uint32_t address, uint8_t value) {
    if (address < MEMORY_START || address >= DecodedEnd()) return false;
    memory_[MemoryIndex(address)] = value;
    return true;
}

Adapter::MemoryRun Monochrome::WriteMemoryRun(uint32_t address, const uint8_t* bytes,
                                              uint32_t count) {
    if (address < MEMORY_START) return {std::min(count, MEMORY_START - address), false};
    if (address >= DecodedEnd()) return {count, false};
    const uint32_t run = std::min(count, DecodedEnd() - address);
    for (uint32_t i = 0; i < run; ++i) memory_[MemoryIndex(address + i)] = bytes[i];
    return {run, true};
}

void Monochrome::VideoBios(Regs& regs) {
    switch (regs.ah()) {
        case 0x00:
            // With the equipment word set to monochrome, the BIOS sets mode 7 whatever mode
            // is asked for (IBM's does, and so does DOSBox's), and clears only its 4 KB.
            machine_.ModeChanging(false);
            SetTextMode();
            break;
        case 0x0F:
            regs.set_al(0x07);
            regs.set_ah(80);
            regs.bx &= 0x00FF;
            break;
        default:
            break;
    }
}

// The screen follows the CRT controller: its characters per row and rows, and its scan lines
// per row, whatever mode number the BIOS last set. The start address (registers 12 and 13) is
// taken as 0, where the BIOS leaves it.
Image Monochrome::Render() const {
    const int columns = crtc_[CRTC_HORIZONTAL_DISPLAYED];
    const int rows = crtc_[CRTC_VERTICAL_DISPLAYED] & VERTICAL_DISPLAYED_BITS;
    const int scan_lines = (crtc_[CRTC_MAXIMUM_SCAN_LINE] & MAXIMUM_SCAN_LINE_BITS) + 1;
    const bool video_on = mode_control_ & MODE_VIDEO_ON;
    if (hercules_ && (mode_control_ & MODE_GRAPHICS)) {
        const int width = columns * GRAPHICS_CHARACTER_BYTES * 8, height = rows * scan_lines;
        if (!video_on) return Image(width, height);
        const size_t page = (mode_control_ & MODE_PAGE_1) ? GRAPHICS_PAGE_1 : 0;
        return RenderOneBitLines(
            width, height,
            [&](int y, int i) {
                const size_t row_start = static_cast<size_t>(y / scan_lines) *
                                         static_cast<size_t>(columns) * GRAPHICS_CHARACTER_BYTES;
                return memory_[page + (y % scan_lines & 3) * GRAPHICS_BANK +
                               ((row_start + static_cast<size_t>(i)) & GRAPHICS_BANK_MASK)];
            },
            GRAPHICS_LIT);
    }
    if (!video_on) return Image(columns * TEXT_CELL_WIDTH, rows * scan_lines);
    return RenderTextCells(
        columns, rows, scan_lines,
        [&](int column, int row) {
            const size_t at = static_cast<size_t>(row * columns + column) * 2;
            return static_cast<uint16_t>(memory_[at & TEXT_MASK] | memory_[(at + 1) & TEXT_MASK]
                                                                       << 8);
        },
        [](uint8_t colour) {
            return colour ? TEXT_LIT : Rgb{0, 0, 0};
        });
}

}  // namespace pcsim
