// MDA and Hercules: CRT controller, display mode control, status and configuration switch.
#include "pcsim/adapters/monochrome.hpp"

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
            // Without the configuration switch the Hercules card keeps text mode and page 0.
            if (hercules_ && !(config_switch_ & CONFIG_ALLOW_GRAPHICS))
                value &= static_cast<uint8_t>(~(MODE_GRAPHICS | MODE_PAGE_1));
            if (!hercules_) value &= static_cast<uint8_t>(~(MODE_GRAPHICS | MODE_PAGE_1));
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
    if (!hercules_) return offset % MDA_MEMORY;
    // The upper 32 KB page decodes only with its configuration bit set.
    return offset;
}

std::optional<uint8_t> Monochrome::ReadMemory(uint32_t address) {
    if (address < MEMORY_START || address >= (hercules_ && (config_switch_ & CONFIG_UPPER_PAGE)
                                                  ? MEMORY_START + HERCULES_MEMORY
                                                  : WINDOW_END))
        return std::nullopt;
    return memory_[MemoryIndex(address)];
}

bool Monochrome::WriteMemory(uint32_t address, uint8_t value) {
    if (!ReadMemory(address)) return false;
    memory_[MemoryIndex(address)] = value;
    return true;
}

void Monochrome::VideoBios(Regs& regs) {
    switch (regs.ah()) {
        case 0x00:
            // The monochrome BIOS knows only mode 7; any request leaves the card in it.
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

Image Monochrome::Render() const {
    if (hercules_ && (mode_control_ & MODE_GRAPHICS)) {
        // 720 x 348: line n at (n >> 2) * 90 + (n & 3) * 0x2000 of the displayed page.
        if (!(mode_control_ & MODE_VIDEO_ON)) return Image(720, 348);
        const size_t page = (mode_control_ & MODE_PAGE_1) ? 0x8000 : 0;
        return RenderOneBitLines(
            720, 348, memory_,
            [page](int y) { return page + static_cast<size_t>(y >> 2) * 90 + (y & 3) * 0x2000; },
            Rgb{0xAA, 0xAA, 0xAA});
    }
    return RenderTextBuffer(memory_, 14, [](uint8_t colour) {
        return colour ? Rgb{0xAA, 0xAA, 0xAA} : Rgb{0, 0, 0};
    });
}

}  // namespace pcsim
