// Interrupt 10h on the EGA and the VGA: mode setting, palette functions, state information.
#include "pcsim/adapters/vga/video_bios.hpp"

#include <cstring>
#include <utility>

#include "pcsim/adapters/vga/mode_tables.hpp"
#include "pcsim/adapters/vga/vga_adapter.hpp"
#include "pcsim/machine.hpp"

namespace pcsim::vga {

namespace {

// Functions (AH) and subfunctions (AL).
constexpr uint8_t SET_MODE = 0x00;
constexpr uint8_t PALETTE = 0x10;
constexpr uint8_t SET_PALETTE_REGISTER = 0x00;
constexpr uint8_t SET_DAC_REGISTER = 0x10;
constexpr uint8_t ALTERNATE_SELECT = 0x12;
constexpr uint8_t EGA_INFORMATION = 0x10;  // BL of function 12h
constexpr uint8_t GET_MODE = 0x0F;
constexpr uint8_t DISPLAY_COMBINATION = 0x1A;
constexpr uint8_t STATE_INFORMATION = 0x1B;

constexpr uint8_t KEEP_MEMORY = 0x80;
constexpr uint8_t DISPLAY_COMBINATION_VGA_COLOUR = 0x08;
constexpr uint8_t EGA_MEMORY_256K = 0x03;
constexpr uint8_t EGA_NO_FEATURE_BITS = 0x00;
constexpr uint8_t EGA_SWITCHES_ENHANCED_COLOUR = 0x09;

// BIOS data area, from 0040:0000.
constexpr uint32_t DATA_AREA = 0x400;
constexpr uint32_t DATA_AREA_BYTES = 0x100;
constexpr uint16_t BDA_MODE = 0x49;
constexpr uint16_t BDA_COLUMNS = 0x4A;
constexpr uint16_t BDA_PAGE_BYTES = 0x4C;
constexpr uint16_t BDA_PAGE_START = 0x4E;
constexpr uint16_t BDA_CURSOR_POSITIONS = 0x50;
constexpr uint16_t BDA_ACTIVE_PAGE = 0x62;
constexpr uint16_t BDA_CRTC_PORT = 0x63;
constexpr uint16_t BDA_ROWS_MINUS_1 = 0x84;
constexpr uint16_t BDA_CHAR_HEIGHT = 0x85;
constexpr uint16_t BDA_VIDEO_CONTROL = 0x87;  // bit 7: the last mode set kept memory

// The 64-byte state information buffer of function 1Bh.
constexpr uint16_t STATE_STATIC_TABLE = 0x00;
constexpr uint16_t STATE_MODE = 0x04;
constexpr uint16_t STATE_COLUMNS = 0x05;
constexpr uint16_t STATE_PAGE_BYTES = 0x07;
constexpr uint16_t STATE_CRTC_PORT = 0x1E;
constexpr uint16_t STATE_ROWS = 0x22;
constexpr uint16_t STATE_CHAR_HEIGHT = 0x23;
constexpr uint16_t STATE_DISPLAY_COMBINATION = 0x25;
constexpr uint16_t STATE_COLOURS = 0x27;
constexpr uint16_t STATE_PAGES = 0x29;
constexpr uint16_t STATE_SCAN_LINES = 0x2A;
constexpr uint16_t STATE_MEMORY = 0x31;
constexpr uint16_t STATE_BYTES = 64;

// The static functionality table: modes 00h-13h this BIOS sets (03h, 06h, 10h, 12h, 13h), the
// scan line count of its text mode (400), and its palette functions (default palette
// loading, the EGA palette registers, DAC loading).
constexpr uint8_t STATIC_FUNCTIONALITY[16] = {0x48, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x04,
                                              0x00, 0x00, 0x68, 0x00, 0x00, 0x00, 0x00, 0x00};

constexpr uint8_t ROM_HEADER[3] = {0x55, 0xAA, 0x40};  // signature, 32 KB in 512-byte blocks

constexpr uint32_t TEXT_BUFFER = 0xB8000;
constexpr uint32_t TEXT_BUFFER_END = 0xC0000;
constexpr uint8_t TEXT_CHARACTER = 0x20;
constexpr uint8_t TEXT_ATTRIBUTE = 0x07;
constexpr uint8_t PALETTE_ADDRESS_SOURCE = AttributeController::PALETTE_ADDRESS_SOURCE;

}  // namespace

VgaBios::VgaBios(VgaAdapter& adapter) : adapter_(adapter) {}

void VgaBios::PowerOn() {
    Machine& machine = adapter_.Host();
    machine.WriteRom(ROM_BASE, ROM_HEADER, sizeof ROM_HEADER);
    if (adapter_.IsVga())
        machine.WriteRom(ROM_BASE + STATIC_FUNCTIONALITY_OFFSET, STATIC_FUNCTIONALITY,
                         sizeof STATIC_FUNCTIONALITY);
    SetMode(0x03);
}

uint8_t VgaBios::ReadDataArea(uint16_t offset) const {
    return std::as_const(adapter_.Host()).Ram()[DATA_AREA + offset];
}

void VgaBios::Call(Regs& regs) {
    switch (regs.ah()) {
        case SET_MODE:
            SetMode(regs.al());
            return;
        case GET_MODE:
            regs.set_al(
                static_cast<uint8_t>(mode_ | (ReadDataArea(BDA_VIDEO_CONTROL) & KEEP_MEMORY)));
            regs.set_ah(ReadDataArea(BDA_COLUMNS));
            regs.bx =
                static_cast<uint16_t>((regs.bx & 0x00FF) | ReadDataArea(BDA_ACTIVE_PAGE) << 8);
            return;
        case PALETTE:
            if (regs.al() == SET_PALETTE_REGISTER) {
                SetPaletteRegister(regs.bl(), regs.bh());
            } else if (regs.al() == SET_DAC_REGISTER && adapter_.IsVga()) {
                adapter_.DacRegisters().Load(static_cast<uint8_t>(regs.bx),
                                             {regs.dh(), regs.ch(), regs.cl()});
            }
            return;
        case ALTERNATE_SELECT:
            if (regs.bl() == EGA_INFORMATION) {
                // BH: 0 colour, 1 monochrome, by the CRTC's ports; BL: the memory size. CH
                // holds the feature connector bits, none set here; CL the configuration
                // switches, 9: an Enhanced Color Display in its 350-line mode.
                const bool mono = !adapter_.General().ColourPorts();
                regs.bx = static_cast<uint16_t>((mono ? 1 : 0) << 8 | EGA_MEMORY_256K);
                regs.cx =
                    static_cast<uint16_t>(EGA_NO_FEATURE_BITS << 8 | EGA_SWITCHES_ENHANCED_COLOUR);
            }
            return;
        case DISPLAY_COMBINATION:
            if (adapter_.IsVga() && regs.al() == 0x00) {
                regs.set_al(DISPLAY_COMBINATION);
                regs.bx = DISPLAY_COMBINATION_VGA_COLOUR;
            }
            return;
        case STATE_INFORMATION:
            // The EGA's BIOS has no function 1Bh and returns with AL unchanged.
            if (adapter_.IsVga() && regs.bx == 0x0000) StateInformation(regs);
            return;
        default:
            return;  // functions this BIOS lacks leave the registers as they were
    }
}

bool VgaBios::SetMode(uint8_t mode_and_flag) {
    const uint8_t mode = mode_and_flag & 0x7F;
    const bool keep_memory = mode_and_flag & KEEP_MEMORY;
    SuperVgaChip* chip = adapter_.Chip();
    if (chip && mode == chip->ExtendedModeNumber()) {
        ProgramMode(PackedMode640x480(), mode, keep_memory);
        chip->SetExtendedMode(true);
        adapter_.SetBankedMode(chip);
        return true;
    }
    const ModeTable* table = adapter_.IsVga() ? FindVgaMode(mode) : FindEgaMode(mode);
    if (!table) {
        adapter_.Fault("video BIOS: mode " + Hex(mode, 2) + " is not simulated");
        return false;
    }
    ProgramMode(*table, mode, keep_memory);
    return true;
}

void VgaBios::ProgramMode(const ModeTable& table, uint8_t mode_number, bool keep_memory) {
    adapter_.Host().ModeChanging(table.layout != MemoryLayout::TEXT);
    if (SuperVgaChip* chip = adapter_.Chip()) chip->SetExtendedMode(false);
    adapter_.SetBankedMode(nullptr);

    GeneralRegisters& general = adapter_.General();
    general.WriteMiscOutput(table.misc_output);

    Sequencer& sequencer = adapter_.Seq();
    sequencer.Set(Sequencer::RESET, 0x01);  // synchronous reset while the clocking changes
    for (uint8_t i = 0; i < table.sequencer.size(); ++i) sequencer.Set(i + 1, table.sequencer[i]);
    sequencer.Set(Sequencer::RESET, 0x03);

    Crtc& crtc = adapter_.CrtController();
    for (uint8_t i = 0; i < table.crtc.size(); ++i) crtc.Set(i, table.crtc[i]);

    AttributeController& attributes = adapter_.Attributes();
    attributes.ResetFlipFlop();
    for (uint8_t i = 0; i < table.attribute.size(); ++i) attributes.Set(i, table.attribute[i]);
    if (adapter_.IsVga()) attributes.Set(AttributeController::COLOUR_SELECT, 0x00);
    attributes.Write(PALETTE_ADDRESS_SOURCE);  // index 0 with the display owning the palette
    attributes.ResetFlipFlop();

    GraphicsController& graphics = adapter_.Graphics();
    for (uint8_t i = 0; i < table.graphics.size(); ++i) graphics.Set(i, table.graphics[i]);

    if (adapter_.IsVga()) {
        Dac& dac = adapter_.DacRegisters();
        dac.SetPelMask(0xFF);
        // Real BIOSes load 64 colours for the 16-colour and text modes, so that the palette
        // registers' values show as on an EGA (rgbRGB, or RGBI in the 200-line modes), and
        // the 256-colour table for the 256-colour modes.
        switch (table.colours) {
            case DefaultColours::CGA_64:
                for (uint16_t i = 0; i < 64; ++i)
                    dac.Load(static_cast<uint8_t>(i), CgaColour(static_cast<uint8_t>(i)));
                break;
            case DefaultColours::EGA_64:
                for (uint16_t i = 0; i < 64; ++i)
                    dac.Load(static_cast<uint8_t>(i), EgaColour(static_cast<uint8_t>(i)));
                break;
            case DefaultColours::VGA_256:
                for (uint16_t i = 0; i < Dac::ENTRIES; ++i)
                    dac.Load(static_cast<uint8_t>(i), DefaultVgaColour(static_cast<uint8_t>(i)));
                break;
        }
        dac.WriteIndex(0);
    }

    if (!keep_memory) {
        if (table.layout == MemoryLayout::TEXT) {
            // The text modes clear their regen buffer at B8000 with blanks, through the
            // processor's window as the BIOS's own string stores do; the rest of memory
            // keeps what it held.
            adapter_.FillWords(TEXT_BUFFER, TEXT_BUFFER_END, TEXT_CHARACTER, TEXT_ATTRIBUTE);
        } else {
            adapter_.Memory().Fill(0);
        }
    }
    mode_ = mode_number;
    WriteDataArea(table, mode_number, keep_memory);
}

void VgaBios::WriteDataArea(const ModeTable& table, uint8_t mode_number, bool keep_memory) {
    uint8_t* area = adapter_.Host().RamBytes(DATA_AREA, DATA_AREA_BYTES);
    const uint16_t crtc_port = adapter_.General().CrtcIndexPort();
    area[BDA_MODE] = mode_number;
    area[BDA_COLUMNS] = table.columns;
    area[BDA_COLUMNS + 1] = 0;
    area[BDA_PAGE_BYTES] = static_cast<uint8_t>(table.page_bytes);
    area[BDA_PAGE_BYTES + 1] = static_cast<uint8_t>(table.page_bytes >> 8);
    area[BDA_PAGE_START] = 0;
    area[BDA_PAGE_START + 1] = 0;
    std::memset(area + BDA_CURSOR_POSITIONS, 0, 16);
    area[BDA_ACTIVE_PAGE] = 0;
    area[BDA_CRTC_PORT] = static_cast<uint8_t>(crtc_port);
    area[BDA_CRTC_PORT + 1] = static_cast<uint8_t>(crtc_port >> 8);
    area[BDA_ROWS_MINUS_1] = static_cast<uint8_t>(table.rows - 1);
    area[BDA_CHAR_HEIGHT] = table.char_height;
    area[BDA_CHAR_HEIGHT + 1] = 0;
    area[BDA_VIDEO_CONTROL] =
        static_cast<uint8_t>((area[BDA_VIDEO_CONTROL] & 0x7F) | (keep_memory ? KEEP_MEMORY : 0));
}

// On the EGA, the palette registers are written straight; on the VGA the BIOS does the same
// through the flip-flop and gives the palette back to the display afterwards.
void VgaBios::SetPaletteRegister(uint8_t index, uint8_t value) {
    if (index >= AttributeController::PALETTE_COUNT) return;
    AttributeController& attributes = adapter_.Attributes();
    attributes.ResetFlipFlop();
    attributes.Write(index);
    attributes.Write(value);
    attributes.Write(PALETTE_ADDRESS_SOURCE);
    attributes.ResetFlipFlop();
}

void VgaBios::StateInformation(Regs& regs) {
    Machine& machine = adapter_.Host();
    const uint32_t buffer = Machine::Physical(regs.es, regs.di);
    const uint8_t* area = std::as_const(machine).Ram() + DATA_AREA;
    uint8_t state[STATE_BYTES] = {};
    auto put_word = [&state](uint16_t at, uint16_t value) {
        state[at] = static_cast<uint8_t>(value);
        state[at + 1] = static_cast<uint8_t>(value >> 8);
    };
    const ModeTable* table = FindVgaMode(mode_);
    put_word(STATE_STATIC_TABLE, STATIC_FUNCTIONALITY_OFFSET);
    put_word(STATE_STATIC_TABLE + 2, ROM_SEGMENT);
    state[STATE_MODE] = mode_;
    put_word(STATE_COLUMNS, area[BDA_COLUMNS]);
    put_word(STATE_PAGE_BYTES,
             static_cast<uint16_t>(area[BDA_PAGE_BYTES] | area[BDA_PAGE_BYTES + 1] << 8));
    put_word(STATE_CRTC_PORT, adapter_.General().CrtcIndexPort());
    state[STATE_ROWS] = static_cast<uint8_t>(area[BDA_ROWS_MINUS_1] + 1);
    put_word(STATE_CHAR_HEIGHT, area[BDA_CHAR_HEIGHT]);
    state[STATE_DISPLAY_COMBINATION] = DISPLAY_COMBINATION_VGA_COLOUR;
    put_word(STATE_COLOURS, table ? table->colour_count : 0);
    state[STATE_PAGES] = 1;
    state[STATE_SCAN_LINES] = table ? table->scan_lines_code : 3;
    state[STATE_MEMORY] = EGA_MEMORY_256K;
    for (uint16_t i = 0; i < STATE_BYTES; ++i) machine.Write(buffer + i, state[i]);
    regs.set_al(STATE_INFORMATION);
}

}  // namespace pcsim::vga
