// The simulated PC: memory, I/O ports, the clock, the keyboard, the BIOS, DOS and one adapter.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "pcsim/adapter.hpp"
#include "pcsim/clock.hpp"
#include "pcsim/config.hpp"
#include "pcsim/keyboard.hpp"
#include "pcsim/listener.hpp"
#include "pcsim/record.hpp"
#include "pcsim/regs.hpp"
#include "pcsim/zeroed_buffer.hpp"

namespace pcsim {

constexpr uint32_t MEMORY_SIZE = 0x100000;
constexpr uint32_t VIDEO_WINDOWS_START = 0xA0000;
constexpr uint32_t VIDEO_WINDOWS_END = 0xC0000;
constexpr uint32_t A000_WINDOW_END = 0xB0000;
constexpr uint32_t ROM_START = 0xC0000;         // read-only from here on
constexpr uint32_t CONVENTIONAL_END = 0xA0000;  // 640 KB

// DOS function 4Ch unwinds to the runner with this.
struct Terminated {
    uint8_t status;
};

// The program did something that cannot go on: a far call into nothing, a key wait with no
// key ever coming.
struct Stuck : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A program's access that strict_program_memory forbids.
struct MemoryViolation : Stuck {
    using Stuck::Stuck;
};

// One byte for a port.
struct PortWrite {
    uint16_t port;
    uint8_t value;
};

// A real-mode address as segment and offset.
struct FarAddress {
    uint16_t segment = 0;
    uint16_t offset = 0;
};

class Machine {
public:
    explicit Machine(MachineConfig config);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    const MachineConfig& Config() const { return config_; }
    Clock& GetClock() { return clock_; }
    Keyboard& GetKeyboard() { return keyboard_; }
    Record& GetRecord() { return record_; }
    Adapter& GetAdapter() { return *adapter_; }
    // Tells the listener what happens from now on (see Listener), for as long as the machine
    // lives; listeners are told in the order they subscribed.
    void Subscribe(Listener& listener) { listeners_.push_back(&listener); }
    // The program has stopped, however it stopped: a DAC load in progress ends.
    void ProgramEnded() { EndDacLoad(); }
    // For the adapters: the screen is about to change to a graphics or a text mode.
    void ModeChanging(bool graphics);

    // Puts another card in the slot, such as a test's own card built on a simulated one.
    void InstallAdapter(std::unique_ptr<Adapter> adapter) { adapter_ = std::move(adapter); }

    // Memory by physical address (wrapped to 20 bits). 0xA0000-0xBFFFF belongs to the
    // adapter; 0xC0000 up is ROM.
    uint8_t Read(uint32_t address);
    void Write(uint32_t address, uint8_t value);
    // The running program's own accesses by segment and offset, checked as the configuration's
    // strict_program_memory says; Read and Write serve the BIOS and the loader.
    uint8_t ProgramRead(uint16_t segment, uint16_t offset);
    void ProgramWrite(uint16_t segment, uint16_t offset, uint8_t value);
    // count bytes from one far address to another, each read and written in turn as
    // ProgramRead and ProgramWrite do; the offsets wrap within their segments.
    void ProgramCopy(uint16_t to_segment, uint16_t to_offset, uint16_t from_segment,
                     uint16_t from_offset, uint16_t count);
    static uint32_t Physical(uint16_t segment, uint16_t offset) {
        return (static_cast<uint32_t>(segment) << 4) + offset;
    }
    // Conventional memory and ROM as bytes, for loading and for the BIOS's own tables: all of
    // it, or count bytes from address on (up to MEMORY_SIZE), to change (the next machine finds
    // what was handed out to change cleared again), or all of it to read.
    uint8_t* Ram() {
        memory_.TouchAll();
        return ram_;
    }
    uint8_t* RamBytes(uint32_t address, size_t count) {
        memory_.Touch(address, address + count);
        return ram_ + address;
    }
    const uint8_t* Ram() const { return ram_; }
    void WriteRom(uint32_t address, const void* bytes, size_t count);

    uint8_t In(uint16_t port);
    uint16_t InWord(uint16_t port);
    void Out(uint16_t port, uint8_t value);
    void OutWord(uint16_t port, uint16_t value);
    // Makes writes one after another as Out would, and stops before one that finds the clock
    // at until_ns or a timer tick due, which the caller serves before it goes on. Returns how
    // many it made, at least one if there are any. A run of a DAC load (the adapter's
    // PlainDacAt), or of writes the card ignores (Ignores), goes faster.
    size_t OutBurst(std::span<const PortWrite> writes, uint64_t until_ns);
    // The short pause between two port accesses: time passes, and the record shows where.
    void IoDelay();

    void Interrupt(uint8_t vector, Regs& regs);
    void FarCall(uint16_t segment, uint16_t offset, Regs& regs);
    void SetInterruptsEnabled(bool enabled);
    bool InterruptsEnabled() const { return interrupts_enabled_; }

    // Host code that stands in for a program's own code, at an address of its own in the BIOS
    // segment, where nothing else lies: the timer tick runs it when vector 1Ch names that
    // address. Each call places the code at a new address.
    FarAddress PlaceHostCode(std::function<void()> code);
    // Raises the timer ticks counted since the last call, as the timer's interrupt does: the
    // BIOS's handler calls interrupt 1Ch for each, through whatever vector 1Ch names. The host
    // backend calls it where the program spins or calls the platform. Ticks wait while the
    // interrupt flag is clear, and while a tick's handler runs (the BIOS acknowledges a tick
    // only after its 1Ch handler has returned); then they come all at once, so that the handler
    // counts as many ticks as the BIOS tick count (a real interrupt controller would keep only
    // one of them).
    void ServeTimer() {
        if (clock_.Now() >= next_tick_ns_) RaiseDueTicks();
    }
    // The moment ServeTimer next has a tick to raise (or, while ticks wait, has had one).
    uint64_t NextTickNs() const { return next_tick_ns_; }

    // Lets simulated time pass; keys arrive as their moments come.
    void Pass(uint64_t ns);
    void Fault(const std::string& what);

    // What DOS function 09h wrote.
    const std::string& Output() const { return output_; }

    // The running program's, for DOS function 62h; set by the loader.
    uint16_t psp_segment = 0;

private:
    void VideoBios(Regs& regs);
    void KeyboardBios(Regs& regs);
    void TimeBios(Regs& regs);
    void Dos(Regs& regs);
    uint32_t BiosTicks() const;
    void UpdateBiosTicks();
    [[noreturn, gnu::cold, gnu::noinline]] void PastTimeLimit() const;
    [[noreturn, gnu::cold, gnu::noinline]] void PastEventLimit() const;
    [[noreturn, gnu::cold, gnu::noinline]] static void StrayAccess(const char* access,
                                                                   uint16_t segment,
                                                                   uint16_t offset,
                                                                   const char* where);
    void RaiseDueTicks();
    void CallUserTimer();
    template <typename Call>
    void Tell(Call call) {
        for (Listener* listener : listeners_) call(*listener);
    }
    // Every access of the program: a write to a DAC load port continues or begins a load, and
    // anything else ends one.
    void BeforeOut(uint16_t port, uint8_t value);
    void BeforeAccess() {
        if (dac_load_) EndDacLoad();
    }
    void EndDacLoad();
    bool BurstGoesOn(uint64_t until_ns) const {
        return clock_.Now() < until_ns && clock_.Now() < next_tick_ns_;
    }
    size_t QuietWrites(vga::Dac* dac, uint16_t index_port, std::span<const PortWrite> writes,
                       uint64_t until_ns);
    bool PlainMemoryAt(uint32_t address) const {
        return config_.a000_always_decoded && address >= VIDEO_WINDOWS_START &&
               address < A000_WINDOW_END;
    }

    MachineConfig config_;
    Clock clock_;
    Keyboard keyboard_;
    Record record_;
    std::unique_ptr<Adapter> adapter_;
    ZeroedBuffer memory_{MEMORY_SIZE};
    uint8_t* ram_ = memory_.Data();
    bool interrupts_enabled_ = true;
    std::string output_;
    std::vector<std::function<void()>> host_code_;
    uint64_t ticks_raised_ = 0;
    uint64_t next_tick_ns_ = Clock::CountedAt(1);
    bool tick_in_service_ = false;
    std::vector<Listener*> listeners_;
    // The BIOS tick count Pass keeps in the data area, until the moment it next changes.
    uint32_t bios_ticks_ = 0;
    uint64_t bios_ticks_until_ns_ = 0;
    const vga::Dac* dac_load_ = nullptr;  // the DAC being loaded, while a load runs
    uint64_t dac_load_last_ns_ = 0;       // the time of its last write
};

std::unique_ptr<Adapter> MakeAdapter(Machine& machine, const MachineConfig& config);

// Figures in fault notes, such as mode and port numbers, as "0x2E".
std::string Hex(unsigned value, int digits);

}  // namespace pcsim
