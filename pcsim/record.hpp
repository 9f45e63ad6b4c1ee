// The record of everything a program did to the machine, for tests to assert on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pcsim/regs.hpp"

namespace pcsim {

enum class EventKind : uint8_t {
    PORT_IN,        // byte read: port, value
    PORT_OUT,       // byte write: port, value
    PORT_IN_WORD,   // 16-bit read
    PORT_OUT_WORD,  // 16-bit write: value low byte to port, high byte to port + 1
    INTERRUPT,      // software interrupt: vector, registers before and after
    FAR_CALL,       // far call into BIOS code: segment:offset, registers before and after
    INTERRUPTS_OFF,
    INTERRUPTS_ON,
    IO_DELAY,     // the short pause some adapters need between two port accesses
    FAULT,        // something real hardware would not accept; note says what
    BANK_CHANGE,  // a super VGA bank register or the VESA window took a new value: port of
                  // the bank register (0: the VESA BIOS), write window base in KB; note
                  // gives both window bases
    TIMER_TICK,   // the timer interrupt ran the program's handler on vector 1Ch: its
                  // segment:offset (ticks that find the BIOS's own handler are not recorded)
};

struct Event {
    EventKind kind;
    uint16_t port = 0;   // port number, interrupt vector, or call segment
    uint16_t value = 0;  // value read or written, or call offset
    Regs in{};           // INTERRUPT and FAR_CALL
    Regs out{};
    uint64_t time_ns = 0;
    std::string note;
    bool interrupts_enabled = true;  // the interrupt flag when it happened; the record sets it
};

class Record {
public:
    void Add(Event e) {
        ++count_;
        if (!keep_all_ && e.kind != EventKind::FAULT) return;
        e.interrupts_enabled = interrupts_enabled_;
        events_.push_back(std::move(e));
    }
    // An event of a kind that is not a fault, without registers or note: made only when kept.
    void Add(EventKind kind, uint16_t port, uint16_t value, uint64_t time_ns) {
        ++count_;
        if (keep_all_)
            events_.push_back({kind, port, value, {}, {}, time_ns, {}, interrupts_enabled_});
    }
    // Whether every event is kept (the default) or only the faults; Count counts them all.
    void KeepAll(bool keep) { keep_all_ = keep; }
    bool KeepsAll() const { return keep_all_; }
    // Events that are neither faults nor kept, counted at once.
    void AddUnkept(size_t count) { count_ += count; }
    size_t Count() const { return count_; }
    // The processor's interrupt flag from now on, as Add stamps it on every event.
    void SetInterruptFlag(bool enabled) { interrupts_enabled_ = enabled; }
    const std::vector<Event>& Events() const { return events_; }
    void Clear() {
        events_.clear();
        count_ = 0;
    }

    // Convenience views.
    std::vector<Event> Interrupts(uint8_t vector) const;
    std::vector<Event> PortWrites(
        uint16_t port) const;  // byte writes and the matching half of word writes
    size_t CountPortAccesses() const;
    size_t CountInterrupts() const;
    std::vector<std::string> Faults() const;
    // The port accesses and the interrupt-flag changes, one line each, in the form register
    // sequences are documented in: "cli", "out 3CE 06", "in 3CF 01", "outw 3C4 010E", "sti",
    // and "delay" for an I/O delay.
    // Values in hex, two digits a byte.
    std::vector<std::string> PortSequence() const;

private:
    std::vector<Event> events_;
    size_t count_ = 0;
    bool keep_all_ = true;
    bool interrupts_enabled_ = true;
};

}  // namespace pcsim
