// The description of one simulated machine: its display, its VESA BIOS, its keys, its clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pcsim/keyboard.hpp"

namespace pcsim {

enum class DisplayKind : uint8_t {
    CGA,
    MDA,
    HERCULES,
    EGA,
    VGA,
    PARADISE,
    ATI,
    TRIDENT,
    TSENG,  // ET4000
    OAK,
    TSENG_ET3000,  // the ET4000's forerunner: no KEY, no CRTC register 33h
};

// The VESA BIOS Extension offered on top of a VGA, and what it reports for mode 101h.
struct VesaConfig {
    std::vector<uint16_t> modes = {0x100, 0x101};
    uint16_t granularity_kb = 64;
    uint16_t window_size_kb = 64;
    bool window_function = true;  // WinFuncPtr set; else its segment word is zero
    uint16_t bytes_per_scan_line = 640;
    uint16_t y_resolution = 480;
    uint16_t status = 0x004F;   // what 4F00h answers
    bool mode_list_end = true;  // the list ends in FFFFh; else the ROM's zero bytes follow it
};

struct MachineConfig {
    DisplayKind display = DisplayKind::VGA;
    std::optional<VesaConfig> vesa;  // only on VGA-class displays
    // What the Trident chip's version register (sequencer 0Bh) reads: 03h a TVGA 8900B, 04h or
    // 13h an 8900C, 02h an 8800CS, which has no 640 x 480 mode with 256 colours.
    uint8_t trident_version = 0x03;
    std::vector<Key> keys;
    // DOSBox's memory at A0000-AFFFF: where the adapter does not decode it (text modes, CGA,
    // MDA, Hercules) it is plain memory that reads back what was written. Real cards leave it
    // floating.
    bool a000_always_decoded = false;
    // DOSBox-X's window: a 256-colour mode of 200 or 240 lines (13h, and its unchained forms)
    // shows as the VGA sends it to the monitor, each line twice and each pixel two dots wide,
    // 640 x 400 for mode 13h. DOSBox shows such a mode one pixel per pixel, 320 x 200.
    bool doubled_256_colour_lines = false;
    // When the viewer waits for a key and none is left in the script, press Enter then.
    bool press_enter_when_idle = true;
    uint32_t start_ticks = 0x000A0000;  // BIOS tick count at power-on (ticks since midnight)
    // A program that runs past either limit is stopped as stuck, such as one that polls a
    // port for a bit that never comes. The viewer's longest run (both fades on a card whose
    // retrace never ends, then a 99-second wait that /KEY reads the keyboard on every tick of)
    // takes some 565,000 events and 99 s.
    uint64_t time_limit_ns = 300'000'000'000;  // 300 s of simulated time
    size_t event_limit = 4'000'000;
    // Stops the program, as memory-violating, at a read past the first megabyte (which a real
    // PC with A20 enabled would take from elsewhere) or at a write outside video memory,
    // 0xA0000-0xBFFFF (where what the adapter does not decode is lost, as the detection probes
    // expect). For runs of untrusted pictures: the viewer keeps its own variables, stack and
    // interrupt vector outside the simulated memory's reach, so it has no other place to write.
    bool strict_program_memory = false;
    // Keeps every event in the machine's record. Off, the record keeps only the faults and
    // counts the rest (the event limit still holds): for runs where nobody reads the record.
    bool record_events = true;
};

// Names as the command line gives them: cga, mda, hercules, ega, vga, paradise, ati,
// trident, tseng, oak, et3000. "vesa" is a VGA with the default VESA BIOS.
std::optional<MachineConfig> ConfigForDisplay(const std::string& name);
std::string DisplayName(DisplayKind kind);

}  // namespace pcsim
