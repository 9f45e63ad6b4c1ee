// Test support for the EGA/VGA family: one simulated card, reached through its ports, its
// memory and its BIOS as a program would, with the adapter's units at hand for checks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pcsim/adapters/vga/vga_adapter.hpp"
#include "pcsim/machine.hpp"

namespace vga_testing {

// Builds a simulated PC around one display adapter and drives it from outside: port accesses,
// memory accesses and INT 10h calls all go to the single machine a card owns, so what one call
// sets up the next one sees. The configuration is fixed at construction. Checks can then look
// behind the ports, at the adapter object and at the faults and events the machine recorded.
inline pcsim::MachineConfig ConfigFor(pcsim::DisplayKind kind,
                                      std::optional<pcsim::VesaConfig> vesa = {}) {
    pcsim::MachineConfig config;
    config.display = kind;
    config.vesa = std::move(vesa);
    return config;
}

class Card {
public:
    explicit Card(pcsim::DisplayKind kind, std::optional<pcsim::VesaConfig> vesa = {})
        : machine_(ConfigFor(kind, std::move(vesa))) {}
    explicit Card(pcsim::MachineConfig config) : machine_(std::move(config)) {}

    pcsim::Machine& Machine() { return machine_; }
    // Throws std::bad_cast if the configured display's adapter is not a VgaAdapter.
    pcsim::vga::VgaAdapter& Vga() {
        return dynamic_cast<pcsim::vga::VgaAdapter&>(machine_.GetAdapter());
    }

    uint8_t In(uint16_t port) { return machine_.In(port); }
    void Out(uint16_t port, uint8_t value) { machine_.Out(port, value); }
    // One 16-bit write: the index to the port, the value to the port after it.
    void OutIndexed(uint16_t port, uint8_t index, uint8_t value) {
        machine_.OutWord(port, static_cast<uint16_t>(value << 8 | index));
    }
    // Leaves the index register at index, so a later plain access to port + 1 reaches this same
    // register.
    uint8_t InIndexed(uint16_t port, uint8_t index) {
        machine_.Out(port, index);
        return machine_.In(static_cast<uint16_t>(port + 1));
    }
    uint8_t Peek(uint32_t address) { return machine_.Read(address); }
    void Poke(uint32_t address, uint8_t value) { machine_.Write(address, value); }

    // The interrupt changes the local copy, so the caller's registers stay as passed and the
    // results are in the return value.
    pcsim::Regs Bios(pcsim::Regs regs) {
        machine_.Interrupt(0x10, regs);
        return regs;
    }
    pcsim::Regs Bios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
        pcsim::Regs regs;
        regs.ax = ax;
        regs.bx = bx;
        regs.cx = cx;
        regs.dx = dx;
        return Bios(regs);
    }
    // The mode lands in AL with AH 0, the BIOS set-mode function; VESA modes such as 101h do not
    // fit and need 4F02h.
    void SetMode(uint8_t mode) { Bios(mode); }

    std::vector<std::string> Faults() { return machine_.GetRecord().Faults(); }
    std::vector<pcsim::Event> BankChanges() {
        std::vector<pcsim::Event> changes;
        for (const pcsim::Event& e : machine_.GetRecord().Events())
            if (e.kind == pcsim::EventKind::BANK_CHANGE) changes.push_back(e);
        return changes;
    }

private:
    pcsim::Machine machine_;
};

inline pcsim::Rgb Colour(uint32_t rgb) {
    return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
            static_cast<uint8_t>(rgb)};
}

}  // namespace vga_testing
