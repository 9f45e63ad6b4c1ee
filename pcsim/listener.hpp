// What the machine tells those who follow a run as it happens: what the screen is about to
// become, loads of the DAC, the program's writes to video memory, and its waits.
#pragma once

#include <array>
#include <cstdint>

#include "pcsim/adapters/vga/dac.hpp"

namespace pcsim {

// Every call comes before the change it names takes effect, with the simulated time of that
// moment, so that a listener that renders the screen sees what it showed until then.
class Listener {
public:
    virtual ~Listener() = default;

    // A video BIOS mode set, or a write to a card's own mode register, is about to turn the
    // screen into a graphics mode (graphics) or a text mode.
    virtual void ModeChanging(bool graphics, uint64_t now) {
        (void)graphics;
        (void)now;
    }
    // The program begins to load the DAC: its first write to the DAC's pixel mask, write index
    // or data port after any other access.
    virtual void DacLoadBegins(uint64_t now) { (void)now; }
    // Within a load, the program sets the DAC's write index.
    virtual void DacIndexWritten(uint8_t index) { (void)index; }
    // The load is over: the program has made an access of another kind. ended_ns is the time
    // of the load's last write, dac the colours it left.
    virtual void DacLoadEnds(uint64_t ended_ns,
                             const std::array<vga::DacColour, vga::Dac::ENTRIES>& dac) {
        (void)ended_ns;
        (void)dac;
    }
    // The program is about to write a byte of video memory (0xA0000 to 0xBFFFF).
    virtual void VideoWrite(uint32_t address, uint64_t now) {
        (void)address;
        (void)now;
    }
    // The program is about to write the bytes from begin to end (excluded) of video memory,
    // one after another with nothing between them: a block copy. Each is told as a VideoWrite,
    // all before the first is written.
    virtual void VideoWrites(uint32_t begin, uint32_t end, uint64_t now) {
        for (uint32_t address = begin; address < end; ++address) VideoWrite(address, now);
    }
    // The program waits: it asks the keyboard BIOS, or places code of its own for the timer
    // tick to run.
    virtual void Waits(uint64_t now) { (void)now; }
};

}  // namespace pcsim
