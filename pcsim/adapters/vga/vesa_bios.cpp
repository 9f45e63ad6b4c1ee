// The VESA BIOS Extension 1.2 functions 4F00h-4F05h and the window function they point to.
#include "pcsim/adapters/vga/vesa_bios.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "pcsim/adapters/vga/crtc.hpp"
#include "pcsim/adapters/vga/mode_tables.hpp"
#include "pcsim/adapters/vga/vga_adapter.hpp"
#include "pcsim/adapters/vga/video_bios.hpp"
#include "pcsim/machine.hpp"

namespace pcsim::vga {

namespace {

constexpr uint8_t VBE_FUNCTION = 0x4F;
constexpr uint8_t CONTROLLER_INFORMATION = 0x00;
constexpr uint8_t MODE_INFORMATION = 0x01;
constexpr uint8_t SET_MODE = 0x02;
constexpr uint8_t CURRENT_MODE = 0x03;
constexpr uint8_t WINDOW_CONTROL = 0x05;
constexpr uint8_t WINDOW_SET = 0x00;
constexpr uint8_t WINDOW_GET = 0x01;
constexpr uint8_t WINDOW_A = 0x00;

constexpr uint16_t VBE_VERSION = 0x0102;
constexpr uint16_t MODE_LIST_END = 0xFFFF;
constexpr uint16_t KEEP_MEMORY = 0x8000;
// Strips the flag bits from a request: 0x8101 is mode 0x101 with KEEP_MEMORY set.
constexpr uint16_t MODE_NUMBER_BITS = 0x01FF;
constexpr uint8_t RETF = 0xCB;
constexpr char OEM_STRING[] = "PCSIM VGA VESA BIOS";

// The controller information block.
constexpr uint16_t INFO_SIGNATURE = 0x00;
constexpr uint16_t INFO_VERSION = 0x04;
constexpr uint16_t INFO_OEM_STRING = 0x06;
constexpr uint16_t INFO_CAPABILITIES = 0x0A;
constexpr uint16_t INFO_MODE_LIST = 0x0E;
constexpr uint16_t INFO_TOTAL_MEMORY = 0x12;  // in 64 KB blocks
constexpr uint16_t INFO_BYTES = 256;

// The mode information block.
constexpr uint16_t MODE_ATTRIBUTES = 0x00;
constexpr uint16_t WIN_A_ATTRIBUTES = 0x02;
constexpr uint16_t WIN_B_ATTRIBUTES = 0x03;
constexpr uint16_t WIN_GRANULARITY = 0x04;
constexpr uint16_t WIN_SIZE = 0x06;
constexpr uint16_t WIN_A_SEGMENT = 0x08;
constexpr uint16_t WIN_B_SEGMENT = 0x0A;
constexpr uint16_t WIN_FUNC_PTR = 0x0C;
constexpr uint16_t BYTES_PER_SCAN_LINE = 0x10;
constexpr uint16_t X_RESOLUTION = 0x12;
constexpr uint16_t Y_RESOLUTION = 0x14;
constexpr uint16_t X_CHAR_SIZE = 0x16;
constexpr uint16_t Y_CHAR_SIZE = 0x17;
constexpr uint16_t NUMBER_OF_PLANES = 0x18;
constexpr uint16_t BITS_PER_PIXEL = 0x19;
constexpr uint16_t NUMBER_OF_BANKS = 0x1A;
constexpr uint16_t MEMORY_MODEL = 0x1B;
constexpr uint16_t BANK_SIZE = 0x1C;
constexpr uint16_t NUMBER_OF_IMAGE_PAGES = 0x1D;
constexpr uint16_t RESERVED_ONE = 0x1E;
constexpr uint16_t MODE_INFO_BYTES = 256;

// Supported, extended information present, colour, graphics; no BIOS text output.
constexpr uint16_t MODE_ATTRIBUTES_VALUE = 0x001B;
constexpr uint8_t WINDOW_EXISTS_READABLE_WRITABLE = 0x07;
constexpr uint8_t MEMORY_MODEL_PACKED_PIXEL = 0x04;
constexpr uint16_t WINDOW_SEGMENT = 0xA000;

// Stores the low byte first, as the PC's processor reads words. The block must reach at least to
// at + 1, since nothing here checks it.
void PutWord(std::vector<uint8_t>& block, uint16_t at, uint16_t value) {
    block[at] = static_cast<uint8_t>(value);
    block[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Writes the whole block to ES:DI, so the caller's buffer must have room for all 256 bytes,
// including the fields left at 0.
void CopyOut(Machine& machine, const Regs& regs, const std::vector<uint8_t>& block) {
    uint32_t at = Machine::Physical(regs.es, regs.di);
    for (size_t i = 0; i < block.size(); ++i)
        machine.Write(at + static_cast<uint32_t>(i), block[i]);
}

}  // namespace

VesaBios::VesaBios(VgaAdapter& adapter, VesaConfig config)
    : adapter_(adapter), config_(std::move(config)) {
    Machine& machine = adapter_.Host();
    // sizeof counts the terminating zero, which a caller following the far pointer needs to find
    // the end of the string.
    machine.WriteRom(VgaBios::ROM_BASE + OEM_STRING_OFFSET, OEM_STRING, sizeof OEM_STRING);
    // Gives the window function's address a real far return in ROM, while FarCall() does the work
    // for a call to that address.
    machine.WriteRom(VgaBios::ROM_BASE + WINDOW_FUNCTION_OFFSET, &RETF, 1);
    std::vector<uint8_t> list;
    for (uint16_t mode : config_.modes) {
        // Each mode takes two bytes, low byte first: 0x0100 becomes 00 01.
        list.push_back(static_cast<uint8_t>(mode));
        list.push_back(static_cast<uint8_t>(mode >> 8));
    }
    // The end mark is written only if the configuration asks for it; Listed() needs none, as it
    // also stops at the end of the vector.
    if (config_.mode_list_end) list.insert(list.end(), {0xFF, 0xFF});
    if (!list.empty())
        machine.WriteRom(VgaBios::ROM_BASE + MODE_LIST_OFFSET, list.data(), list.size());
}

const VesaBios::VesaMode* VesaBios::Find(uint16_t number) const {
    // Static, so the pointer handed back stays valid after the return.
    static const VesaMode MODES[] = {
        {0x100, 640, 400, PackedMode640x400()},
        {0x101, 640, 480, PackedMode640x480()},
    };
    for (const VesaMode& mode : MODES)
        if (mode.number == number && Listed(number)) return &mode;
    return nullptr;
}

bool VesaBios::Listed(uint16_t number) const {
    for (uint16_t mode : config_.modes) {
        // An end mark inside the configured list hides the modes after it, just as it does for a
        // program that walks the list in ROM.
        if (mode == MODE_LIST_END) break;
        if (mode == number) return true;
    }
    return false;
}

bool VesaBios::Call(Regs& regs) {
    if (regs.ah() != VBE_FUNCTION) return false;
    switch (regs.al()) {
        case CONTROLLER_INFORMATION:
            ControllerInformation(regs);
            break;
        case MODE_INFORMATION:
            ModeInformation(regs);
            break;
        case SET_MODE:
            SetMode(regs);
            break;
        case CURRENT_MODE:
            CurrentModeQuery(regs);
            break;
        case WINDOW_CONTROL:
            WindowControl(regs);
            break;
        default:
            // An unknown subfunction still counts as answered: the caller sees the failure in AX,
            // and the VGA BIOS does not get the call.
            regs.ax = FAILED;
            break;
    }
    return true;
}

bool VesaBios::FarCall(uint16_t segment, uint16_t offset, Regs& regs) {
    // Without a configured window function the address is not claimed, which matches the null
    // pointer that ModeInformation() then reports.
    if (!config_.window_function || segment != VgaBios::ROM_SEGMENT ||
        offset != WINDOW_FUNCTION_OFFSET)
        return false;
    WindowControl(regs);
    return true;
}

std::optional<PackedWindows> VesaBios::Packed() const {
    uint32_t base = WindowBase();
    // Capped at 64 KB, the span of segment A000h, however large a window the configuration
    // reports.
    uint32_t window = std::min<uint32_t>(config_.window_size_kb * 1024u, 0x10000);
    return PackedWindows{base, base, window, stride_};
}

void VesaBios::ControllerInformation(Regs& regs) {
    // A configured failure is returned before the block is built, so the caller's buffer stays
    // untouched.
    if (config_.status != SUCCESS) {
        regs.ax = config_.status;
        return;
    }
    std::vector<uint8_t> block(INFO_BYTES);
    std::memcpy(&block[INFO_SIGNATURE], "VESA", 4);
    PutWord(block, INFO_VERSION, VBE_VERSION);
    // Far pointers are stored offset first, with the segment two bytes on.
    PutWord(block, INFO_OEM_STRING, OEM_STRING_OFFSET);
    PutWord(block, INFO_OEM_STRING + 2, VgaBios::ROM_SEGMENT);
    PutWord(block, INFO_CAPABILITIES, 0);  // a 6-bit DAC, VGA compatible
    PutWord(block, INFO_MODE_LIST, MODE_LIST_OFFSET);
    PutWord(block, INFO_MODE_LIST + 2, VgaBios::ROM_SEGMENT);
    // The shift turns bytes into 64 KB blocks: 1 MB gives 16.
    PutWord(block, INFO_TOTAL_MEMORY, static_cast<uint16_t>(adapter_.Memory().Size() >> 16));
    CopyOut(adapter_.Host(), regs, block);
    regs.ax = SUCCESS;
}

void VesaBios::ModeInformation(Regs& regs) {
    const VesaMode* mode = Find(regs.cx & MODE_NUMBER_BITS);
    if (!mode) {
        regs.ax = FAILED;
        return;
    }
    // The configured line length and height apply to mode 0x101 alone; mode 0x100 reports its own
    // 640 by 400.
    const bool main_mode = mode->number == 0x101;
    const uint16_t stride = main_mode ? config_.bytes_per_scan_line : mode->width;
    const uint16_t height = main_mode ? config_.y_resolution : mode->height;
    const uint32_t page_bytes = static_cast<uint32_t>(stride) * height;
    // Starts zeroed, so each field not set below reads 0.
    std::vector<uint8_t> block(MODE_INFO_BYTES);
    PutWord(block, MODE_ATTRIBUTES, MODE_ATTRIBUTES_VALUE);
    block[WIN_A_ATTRIBUTES] = WINDOW_EXISTS_READABLE_WRITABLE;
    block[WIN_B_ATTRIBUTES] = 0;
    PutWord(block, WIN_GRANULARITY, config_.granularity_kb);
    PutWord(block, WIN_SIZE, config_.window_size_kb);
    PutWord(block, WIN_A_SEGMENT, WINDOW_SEGMENT);
    PutWord(block, WIN_B_SEGMENT, 0);
    // Otherwise the pointer stays null, and the window has to be moved through interrupt 10h.
    if (config_.window_function) {
        PutWord(block, WIN_FUNC_PTR, WINDOW_FUNCTION_OFFSET);
        PutWord(block, WIN_FUNC_PTR + 2, VgaBios::ROM_SEGMENT);
    }
    PutWord(block, BYTES_PER_SCAN_LINE, stride);
    PutWord(block, X_RESOLUTION, mode->width);
    PutWord(block, Y_RESOLUTION, height);
    block[X_CHAR_SIZE] = 8;
    block[Y_CHAR_SIZE] = 16;
    block[NUMBER_OF_PLANES] = 1;
    block[BITS_PER_PIXEL] = 8;
    block[NUMBER_OF_BANKS] = 1;
    block[MEMORY_MODEL] = MEMORY_MODEL_PACKED_PIXEL;
    block[BANK_SIZE] = 0;
    // Counts the pages beyond the first: 1 MB holds three whole pages of 640 by 480 (307200 bytes
    // each), so the field is 2. A page size of 0 skips the division.
    block[NUMBER_OF_IMAGE_PAGES] =
        static_cast<uint8_t>(page_bytes ? adapter_.Memory().Size() / page_bytes - 1 : 0);
    block[RESERVED_ONE] = 1;
    CopyOut(adapter_.Host(), regs, block);
    regs.ax = SUCCESS;
}

void VesaBios::SetMode(Regs& regs) {
    const VesaMode* mode = Find(regs.bx & MODE_NUMBER_BITS);
    if (!mode) {
        regs.ax = FAILED;
        return;
    }
    const bool keep_memory = regs.bx & KEEP_MEMORY;
    // An unknown mode has already returned, so a refused request changes nothing. The BIOS gets
    // only the low byte of the number, 0x01 for mode 0x101, which is why mode_ keeps the full one.
    adapter_.Bios().ProgramMode(mode->table, static_cast<uint8_t>(mode->number), keep_memory);
    stride_ = mode->number == 0x101 ? config_.bytes_per_scan_line : mode->width;
    // The CRTC's offset counts the line in 8-byte units; the window logic takes the exact
    // stride, which a line of any byte count needs.
    adapter_.CrtController().Set(Crtc::OFFSET, static_cast<uint8_t>(stride_ / 8));
    mode_ = mode->number;
    // The new mode starts with its window at the beginning of video memory.
    position_ = 0;
    // From here the adapter takes its packed windows from this object, with the stride and
    // position set above.
    adapter_.SetBankedMode(this);
    regs.ax = SUCCESS;
}

void VesaBios::CurrentModeQuery(Regs& regs) {
    // mode_ outlives a change to another mode, so it counts only while this object is the banked
    // mode in use.
    regs.bx = adapter_.BankedModeInUse() == this ? mode_ : adapter_.Mode();
    regs.ax = SUCCESS;
}

void VesaBios::WindowControl(Regs& regs) {
    if (regs.bl() != WINDOW_A) {
        regs.ax = FAILED;  // there is no window B
        return;
    }
    if (regs.bh() == WINDOW_GET) {
        regs.dx = position_;
        regs.ax = SUCCESS;
        return;
    }
    // The position counts granules, not bytes, and its base must lie inside video memory: with 1
    // MB and 64 KB granules, 15 is the last accepted and 16 fails, leaving the window where it
    // was.
    if (regs.bh() != WINDOW_SET ||
        static_cast<uint32_t>(regs.dx) * Granularity() >= adapter_.Memory().Size()) {
        regs.ax = FAILED;
        return;
    }
    position_ = regs.dx;
    // No port is involved, hence the 0; window A both reads and writes, hence the same base twice.
    adapter_.NoteBankChange(0, WindowBase(), WindowBase());
    regs.ax = SUCCESS;
}

}  // namespace pcsim::vga
