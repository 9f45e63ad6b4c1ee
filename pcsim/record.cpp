// Views of the machine's record.
#include "pcsim/record.hpp"

#include <cstdio>

namespace pcsim {

// Builds filtered views of the recorded events by scanning the list from the oldest on, so results
// keep the order in which things happened. The lists handed back are copies, which stay valid when
// the record grows or is cleared. While KeepAll is off only faults reach the list, so the other
// views miss what happened then, even though Count includes it.
std::vector<Event> Record::Interrupts(uint8_t vector) const {
    std::vector<Event> found;
    for (const Event& e : events_)
        if (e.kind == EventKind::INTERRUPT && e.port == vector) found.push_back(e);
    return found;
}

std::vector<Event> Record::PortWrites(uint16_t port) const {
    std::vector<Event> found;
    for (const Event& e : events_) {
        if (e.kind == EventKind::PORT_OUT && e.port == port) found.push_back(e);
        if (e.kind == EventKind::PORT_OUT_WORD && e.port == port) {
            Event low = e;
            low.value = e.value & 0xFF;
            found.push_back(low);
        }
        // The sum is an int, so a word write at port FFFF does not wrap round to port 0. Both
        // halves keep the kind PORT_OUT_WORD: "outw 3C4 010E" shows as 0x0E for port 3C4 and as
        // 0x01 for port 3C5.
        if (e.kind == EventKind::PORT_OUT_WORD && e.port + 1 == port) {
            Event high = e;
            high.port = port;
            high.value = e.value >> 8;
            found.push_back(high);
        }
    }
    return found;
}

// A word access is one event and counts once, though it covers two ports.
size_t Record::CountPortAccesses() const {
    size_t n = 0;
    for (const Event& e : events_)
        if (e.kind == EventKind::PORT_IN || e.kind == EventKind::PORT_OUT ||
            e.kind == EventKind::PORT_IN_WORD || e.kind == EventKind::PORT_OUT_WORD)
            ++n;
    return n;
}

size_t Record::CountInterrupts() const {
    size_t n = 0;
    for (const Event& e : events_)
        if (e.kind == EventKind::INTERRUPT || e.kind == EventKind::FAR_CALL) ++n;
    return n;
}

std::vector<std::string> Record::Faults() const {
    std::vector<std::string> notes;
    for (const Event& e : events_)
        if (e.kind == EventKind::FAULT) notes.push_back(e.note);
    return notes;
}

std::vector<std::string> Record::PortSequence() const {
    struct Form {
        EventKind kind;
        const char* format;  // of the port and the value
    };
    // The forms without conversions ignore the port and value that snprintf is handed for every
    // kind.
    static constexpr Form FORMS[] = {
        {EventKind::PORT_IN, "in %03X %02X"},
        {EventKind::PORT_OUT, "out %03X %02X"},
        {EventKind::PORT_IN_WORD, "inw %03X %04X"},
        {EventKind::PORT_OUT_WORD, "outw %03X %04X"},
        {EventKind::INTERRUPTS_OFF, "cli"},
        {EventKind::INTERRUPTS_ON, "sti"},
        {EventKind::IO_DELAY, "delay"},
    };
    std::vector<std::string> lines;
    for (const Event& e : events_) {
        // A kind without a form, such as INTERRUPT or FAULT, leaves no line.
        for (const Form& form : FORMS) {
            if (form.kind != e.kind) continue;
            char line[32];
            std::snprintf(line, sizeof line, form.format, e.port, e.value);
            lines.emplace_back(line);
        }
    }
    return lines;
}

}  // namespace pcsim
