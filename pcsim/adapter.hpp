// A display adapter of the simulated PC: its ports, its memory windows, its video BIOS.
//
// The machine offers every port access and every access to 0xA0000-0xBFFFF to the adapter;
// what the adapter does not decode floats (reads 0xFF, writes are lost). The video BIOS
// (interrupt 10h) belongs to the adapter, since each card brings its own ROM.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pcsim/image.hpp"
#include "pcsim/regs.hpp"

namespace pcsim {

class Machine;
namespace vga {
class Dac;
}

class Adapter {
public:
    virtual ~Adapter() = default;

    virtual std::optional<uint8_t> In(uint16_t port) = 0;
    virtual bool Out(uint16_t port, uint8_t value) = 0;
    virtual std::optional<uint8_t> ReadMemory(uint32_t address) = 0;
    virtual bool WriteMemory(uint32_t address, uint8_t value) = 0;
    // Writes bytes[0] to bytes[count - 1] (count at least 1) to the addresses from address
    // on, as WriteMemory would one after another, as far as the card decodes either all of them
    // or none; says how many it took and which. A card whose registers route a run of addresses
    // alike writes it faster.
    struct MemoryRun {
        uint32_t count;
        bool decoded;
    };
    virtual MemoryRun WriteMemoryRun(uint32_t address, const uint8_t* bytes, uint32_t count) {
        (void)count;
        return {1, WriteMemory(address, bytes[0])};
    }

    // Interrupt 10h. Registers in, registers out, as the card's BIOS would leave them.
    virtual void VideoBios(Regs& regs) = 0;
    // A far call into the card's BIOS ROM (the VESA window function). False when no code
    // of the BIOS lies at that address.
    virtual bool FarCall(uint16_t segment, uint16_t offset, Regs& regs) {
        (void)segment;
        (void)offset;
        (void)regs;
        return false;
    }

    // The DAC that writes to this port load, when the port is one of its load ports (pixel
    // mask, write index, data); nullptr for every other port and on cards without a DAC.
    virtual const vga::Dac* DacLoadedThrough(uint16_t port) const {
        (void)port;
        return nullptr;
    }
    // The DAC whose write index a write to index_port sets and to which a write to
    // index_port + 1 gives the next colour component, when such writes do nothing else and
    // DacLoadedThrough names it for both ports: the machine then makes a run of them itself
    // (Machine::OutBurst). nullptr for every other port and on cards without a DAC.
    virtual vga::Dac* PlainDacAt(uint16_t index_port) {
        (void)index_port;
        return nullptr;
    }

    // Whether a write to port reaches nothing on this card: the card does not decode it, and
    // DacLoadedThrough names no DAC for it.
    virtual bool Ignores(uint16_t port) const {
        (void)port;
        return false;
    }

    // The current BIOS video mode number.
    virtual uint8_t Mode() const = 0;
    // What the screen shows, at the mode's own resolution.
    virtual Image Render() const = 0;
    virtual std::string Name() const = 0;

protected:
    explicit Adapter(Machine& machine) : machine_(machine) {}
    Machine& machine_;
};

}  // namespace pcsim
