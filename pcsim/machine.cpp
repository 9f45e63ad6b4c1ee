// The simulated PC's buses and its BIOS and DOS services.
#include "pcsim/machine.hpp"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "pcsim/adapters/vga/ports.hpp"

namespace pcsim {

namespace {

constexpr uint32_t IVT_ENTRY_SIZE = 4;
constexpr uint16_t BIOS_SEGMENT = 0xF000;
constexpr uint16_t IRET_OFFSET = 0xFF53;       // where the BIOS keeps a lone IRET
constexpr uint16_t HOST_CODE_OFFSET = 0xE000;  // host code from here on, one byte each
constexpr uint8_t USER_TIMER_VECTOR = 0x1C;
constexpr uint8_t KEYBOARD_VECTOR = 0x16;
constexpr uint32_t BIOS_TICK_COUNT = 0x46C;  // 0040:006C in the BIOS data area
constexpr uint32_t BIOS_DATA_AREA_END = 0x500;
constexpr Key ENTER_KEY{0x0D, 0x1C, 0};

}  // namespace

std::string Hex(unsigned value, int digits) {
    std::ostringstream s;
    s << "0x" << std::hex << std::uppercase;
    s.width(digits);
    s.fill('0');
    s << value;
    return s.str();
}

Machine::Machine(MachineConfig config) : config_(std::move(config)) {
    keyboard_.Script(config_.keys);
    record_.KeepAll(config_.record_events);
    // Every interrupt vector starts at the BIOS's IRET, as after a plain boot. DOS changes the
    // vectors, and Pass keeps the BIOS's tick count in its data area.
    memory_.Touch(0, BIOS_DATA_AREA_END);
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t at = v * IVT_ENTRY_SIZE;
        ram_[at + 0] = IRET_OFFSET & 0xFF;
        ram_[at + 1] = IRET_OFFSET >> 8;
        ram_[at + 2] = BIOS_SEGMENT & 0xFF;
        ram_[at + 3] = BIOS_SEGMENT >> 8;
    }
    *RamBytes(Physical(BIOS_SEGMENT, IRET_OFFSET), 1) = 0xCF;
    adapter_ = MakeAdapter(*this, config_);
}

Machine::~Machine() = default;

uint8_t Machine::Read(uint32_t address) {
    address &= MEMORY_SIZE - 1;
    if (address >= VIDEO_WINDOWS_START && address < VIDEO_WINDOWS_END) {
        if (std::optional<uint8_t> value = adapter_->ReadMemory(address)) return *value;
        return PlainMemoryAt(address) ? ram_[address] : 0xFF;
    }
    return ram_[address];
}

void Machine::Write(uint32_t address, uint8_t value) {
    address &= MEMORY_SIZE - 1;
    if (address >= VIDEO_WINDOWS_START && address < VIDEO_WINDOWS_END) {
        if (!adapter_->WriteMemory(address, value) && PlainMemoryAt(address))
            *RamBytes(address, 1) = value;
        return;
    }
    if (address >= ROM_START) return;  // ROM ignores writes
    *RamBytes(address, 1) = value;
}

uint8_t Machine::ProgramRead(uint16_t segment, uint16_t offset) {
    BeforeAccess();
    const uint32_t address = Physical(segment, offset);
    if (config_.strict_program_memory && address >= MEMORY_SIZE)
        StrayAccess("read", segment, offset, "past the first megabyte");
    return Read(address);
}

void Machine::ProgramWrite(uint16_t segment, uint16_t offset, uint8_t value) {
    const uint32_t address = Physical(segment, offset);
    if (config_.strict_program_memory &&
        (address < VIDEO_WINDOWS_START || address >= VIDEO_WINDOWS_END))
        StrayAccess("write", segment, offset, "outside video memory");
    BeforeAccess();
    const uint32_t wrapped = address & (MEMORY_SIZE - 1);
    if (wrapped >= VIDEO_WINDOWS_START && wrapped < VIDEO_WINDOWS_END)
        Tell([&](Listener& l) { l.VideoWrite(wrapped, clock_.Now()); });
    Write(address, value);
}

void Machine::StrayAccess(const char* access, uint16_t segment, uint16_t offset,
                          const char* where) {
    throw MemoryViolation(std::string(access) + " at " + Hex(segment, 4) + ":" + Hex(offset, 4) +
                          ", " + where);
}

void Machine::ProgramCopy(uint16_t to_segment, uint16_t to_offset, uint16_t from_segment,
                          uint16_t from_offset, uint16_t count) {
    // From conventional memory to video memory, neither offset wrapping: what each ProgramRead
    // and ProgramWrite would check holds for every byte, and reads see nothing the writes change.
    const uint32_t from = Physical(from_segment, from_offset);
    const uint32_t to = Physical(to_segment, to_offset);
    if (count > 0 && from_offset + count <= 0x10000 && to_offset + count <= 0x10000 &&
        from + count <= VIDEO_WINDOWS_START && to >= VIDEO_WINDOWS_START &&
        to + count <= VIDEO_WINDOWS_END) {
        BeforeAccess();
        Tell([&](Listener& l) { l.VideoWrites(to, to + count, clock_.Now()); });
        for (uint32_t i = 0; i < count;) {
            const Adapter::MemoryRun run =
                adapter_->WriteMemoryRun(to + i, ram_ + from + i, count - i);
            for (uint32_t j = i; j < i + run.count && !run.decoded; ++j)
                if (PlainMemoryAt(to + j))
                    *RamBytes(to + j, 1) = ram_[from + j];  // the card left it
            i += run.count;
        }
        return;
    }
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t b = ProgramRead(from_segment, static_cast<uint16_t>(from_offset + i));
        ProgramWrite(to_segment, static_cast<uint16_t>(to_offset + i), b);
    }
}

void Machine::WriteRom(uint32_t address, const void* bytes, size_t count) {
    std::memcpy(RamBytes(address, count), bytes, count);
}

void Machine::ModeChanging(bool graphics) {
    Tell([&](Listener& l) { l.ModeChanging(graphics, clock_.Now()); });
}

void Machine::BeforeOut(uint16_t port, uint8_t value) {
    const vga::Dac* dac = adapter_->DacLoadedThrough(port);
    if (dac != dac_load_) EndDacLoad();
    if (!dac) return;
    if (!dac_load_) {
        dac_load_ = dac;
        Tell([&](Listener& l) { l.DacLoadBegins(clock_.Now()); });
    }
    if (port == vga::DAC_WRITE_INDEX) Tell([&](Listener& l) { l.DacIndexWritten(value); });
}

void Machine::EndDacLoad() {
    if (!dac_load_) return;
    const vga::Dac& dac = *dac_load_;
    dac_load_ = nullptr;
    Tell([&](Listener& l) { l.DacLoadEnds(dac_load_last_ns_, dac.Entries()); });
}

uint8_t Machine::In(uint16_t port) {
    BeforeAccess();
    Pass(cost::PORT_ACCESS_NS);
    uint8_t value = adapter_->In(port).value_or(0xFF);
    record_.Add(EventKind::PORT_IN, port, value, clock_.Now());
    return value;
}

uint16_t Machine::InWord(uint16_t port) {
    BeforeAccess();
    Pass(cost::PORT_ACCESS_NS);
    // An 8-bit card sees a 16-bit access as two byte cycles, low port first.
    uint8_t low = adapter_->In(port).value_or(0xFF);
    uint8_t high = adapter_->In(static_cast<uint16_t>(port + 1)).value_or(0xFF);
    uint16_t value = static_cast<uint16_t>(high << 8 | low);
    record_.Add(EventKind::PORT_IN_WORD, port, value, clock_.Now());
    return value;
}

void Machine::Out(uint16_t port, uint8_t value) {
    BeforeOut(port, value);
    Pass(cost::PORT_ACCESS_NS);
    if (dac_load_) dac_load_last_ns_ = clock_.Now();
    record_.Add(EventKind::PORT_OUT, port, value, clock_.Now());
    adapter_->Out(port, value);
}

void Machine::OutWord(uint16_t port, uint16_t value) {
    BeforeOut(port, static_cast<uint8_t>(value));
    BeforeOut(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    Pass(cost::PORT_ACCESS_NS);
    if (dac_load_) dac_load_last_ns_ = clock_.Now();
    record_.Add(EventKind::PORT_OUT_WORD, port, value, clock_.Now());
    adapter_->Out(port, static_cast<uint8_t>(value));
    adapter_->Out(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

size_t Machine::OutBurst(std::span<const PortWrite> writes, uint64_t until_ns) {
    if (writes.empty()) return 0;
    const uint16_t index_port = writes.front().port;
    // Writes to the first write's port and the one after it go faster where they do nothing
    // but load the DAC, or reach nothing on the card at all.
    vga::Dac* dac = adapter_->PlainDacAt(index_port);
    const bool quiet = dac || (adapter_->Ignores(index_port) &&
                               adapter_->Ignores(static_cast<uint16_t>(index_port + 1)));
    size_t made = 0;
    for (;;) {
        Out(writes[made].port, writes[made].value);
        ++made;
        if (made < writes.size() && quiet && dac_load_ == dac && BurstGoesOn(until_ns))
            made += QuietWrites(dac, index_port, writes.subspan(made), until_ns);
        if (made == writes.size() || !BurstGoesOn(until_ns)) return made;
    }
}

// The writes from the first on to index_port and the port after it, as Out would make them,
// while Pass would find nothing to do but move the clock on: none reaches the time limit, a
// key's arrival or a change of the BIOS tick count (so the tick count that Out's Pass left in
// memory stays right), each comes while the burst goes on (before until_ns and the next tick),
// and none passes the event limit. The two ports load dac, within a load that an Out just
// made has begun; or, without a dac, reach nothing, after an Out that ended any load. Returns
// how many it made.
size_t Machine::QuietWrites(vga::Dac* dac, uint16_t index_port, std::span<const PortWrite> writes,
                            uint64_t until_ns) {
    constexpr uint64_t STEP = cost::PORT_ACCESS_NS;
    // Write j comes at now + j * STEP and moves the clock to now + (j + 1) * STEP. The Out
    // before left the clock short of every moment below, and the event count at most one past
    // the limit.
    const uint64_t now = clock_.Now();
    const uint64_t quiet_until =
        std::min({config_.time_limit_ns + 1, keyboard_.NextArrival().value_or(UINT64_MAX),
                  bios_ticks_until_ns_});
    const uint64_t burst_until = std::min(until_ns, next_tick_ns_);
    const size_t count =
        std::min({writes.size(), static_cast<size_t>((quiet_until - 1 - now) / STEP),
                  static_cast<size_t>((burst_until - now + STEP - 1) / STEP),
                  config_.event_limit + 1 - record_.Count()});
    size_t made = 0;
    if (dac && !record_.KeepsAll()) {
        made = dac->WriteRun(writes.first(count), index_port, [&](size_t j, uint8_t value) {
            clock_.AdvanceTo(now + j * STEP);
            if (index_port == vga::DAC_WRITE_INDEX)
                Tell([&](Listener& l) { l.DacIndexWritten(value); });
        });
        clock_.AdvanceTo(now + made * STEP);
        record_.AddUnkept(made);
    } else {
        for (; made < count; ++made) {
            const PortWrite& w = writes[made];
            if (w.port != index_port && w.port != index_port + 1) break;
            if (dac && w.port == vga::DAC_WRITE_INDEX)
                Tell([&](Listener& l) { l.DacIndexWritten(w.value); });
            clock_.Advance(STEP);
            record_.Add(EventKind::PORT_OUT, w.port, w.value, clock_.Now());
            if (!dac) continue;
            if (w.port == index_port)
                dac->WriteIndex(w.value);
            else
                dac->WriteData(w.value);
        }
    }
    if (dac) dac_load_last_ns_ = clock_.Now();
    return made;
}

void Machine::IoDelay() {
    BeforeAccess();
    Pass(cost::IO_DELAY_NS);
    record_.Add(EventKind::IO_DELAY, 0, 0, clock_.Now());
}

void Machine::SetInterruptsEnabled(bool enabled) {
    BeforeAccess();
    interrupts_enabled_ = enabled;
    record_.SetInterruptFlag(enabled);
    record_.Add(enabled ? EventKind::INTERRUPTS_ON : EventKind::INTERRUPTS_OFF, 0, 0, clock_.Now());
}

// The texts of a stop are built apart from the paths that pass the checks, which every access
// takes.
void Machine::Pass(uint64_t ns) {
    clock_.Advance(ns);
    if (clock_.Now() > config_.time_limit_ns) PastTimeLimit();
    if (record_.Count() > config_.event_limit) PastEventLimit();
    keyboard_.Update(clock_.Now());
    if (clock_.Now() >= bios_ticks_until_ns_) UpdateBiosTicks();
    std::memcpy(&ram_[BIOS_TICK_COUNT], &bios_ticks_, sizeof bios_ticks_);
}

void Machine::PastTimeLimit() const {
    throw Stuck("the program ran past the simulated time limit of " +
                std::to_string(config_.time_limit_ns / 1'000'000'000) + " s");
}

void Machine::PastEventLimit() const {
    throw Stuck("the program made more than " + std::to_string(config_.event_limit) +
                " port accesses and calls; it is taken to be stuck in a loop");
}

void Machine::UpdateBiosTicks() {
    bios_ticks_ = BiosTicks();
    bios_ticks_until_ns_ = Clock::CountedAt(clock_.TicksElapsed() + 1);
}

uint32_t Machine::BiosTicks() const {
    return static_cast<uint32_t>((config_.start_ticks + clock_.TicksElapsed()) % TICKS_PER_DAY);
}

FarAddress Machine::PlaceHostCode(std::function<void()> code) {
    BeforeAccess();
    Tell([&](Listener& l) { l.Waits(clock_.Now()); });
    host_code_.push_back(std::move(code));
    return {BIOS_SEGMENT, static_cast<uint16_t>(HOST_CODE_OFFSET + host_code_.size() - 1)};
}

void Machine::RaiseDueTicks() {
    if (!interrupts_enabled_ || tick_in_service_) return;
    while (clock_.Now() >= next_tick_ns_) {
        ++ticks_raised_;
        next_tick_ns_ = Clock::CountedAt(ticks_raised_ + 1);
        CallUserTimer();
    }
}

// The processor clears the interrupt flag on the way in, and the handler's IRET brings back the
// interrupted code's; the handler may set it meanwhile.
void Machine::CallUserTimer() {
    const uint32_t at = USER_TIMER_VECTOR * IVT_ENTRY_SIZE;
    const uint16_t offset = static_cast<uint16_t>(ram_[at] | ram_[at + 1] << 8);
    const uint16_t segment = static_cast<uint16_t>(ram_[at + 2] | ram_[at + 3] << 8);
    const uint32_t handler = Physical(segment, offset) & (MEMORY_SIZE - 1);
    if (handler == Physical(BIOS_SEGMENT, IRET_OFFSET)) return;
    const uint32_t first = Physical(BIOS_SEGMENT, HOST_CODE_OFFSET);
    if (handler < first || handler - first >= host_code_.size()) {
        const std::string where = Hex(segment, 4) + ":" + Hex(offset, 4);
        Fault("timer tick through vector 1Ch to " + where + ", where no code lies");
        throw Stuck("timer tick through vector 1Ch to " + where + ", where no code lies");
    }
    record_.Add(EventKind::TIMER_TICK, segment, offset, clock_.Now());
    struct InService {
        Machine& m;
        bool flag = m.interrupts_enabled_;
        explicit InService(Machine& machine) : m(machine) {
            m.tick_in_service_ = true;
            m.interrupts_enabled_ = false;
            m.record_.SetInterruptFlag(false);
        }
        ~InService() {
            m.tick_in_service_ = false;
            m.interrupts_enabled_ = flag;
            m.record_.SetInterruptFlag(flag);
        }
    } in_service(*this);
    host_code_[handler - first]();
}

void Machine::Fault(const std::string& what) {
    record_.Add({EventKind::FAULT, 0, 0, {}, {}, clock_.Now(), what});
}

void Machine::Interrupt(uint8_t vector, Regs& regs) {
    BeforeAccess();
    if (vector == KEYBOARD_VECTOR) Tell([&](Listener& l) { l.Waits(clock_.Now()); });
    Pass(cost::BIOS_CALL_NS);
    Event e{EventKind::INTERRUPT, vector, 0, regs, {}, clock_.Now(), {}};
    try {
        switch (vector) {
            case 0x10:
                VideoBios(regs);
                break;
            case KEYBOARD_VECTOR:
                KeyboardBios(regs);
                break;
            case 0x1A:
                TimeBios(regs);
                break;
            case 0x21:
                Dos(regs);
                break;
            default:
                Fault("interrupt " + Hex(vector, 2) + " is not simulated");
                break;
        }
    } catch (const Terminated&) {
        e.out = regs;
        record_.Add(std::move(e));
        throw;
    }
    e.out = regs;
    record_.Add(std::move(e));
}

void Machine::FarCall(uint16_t segment, uint16_t offset, Regs& regs) {
    BeforeAccess();
    Pass(cost::BIOS_CALL_NS);
    Event e{EventKind::FAR_CALL, segment, offset, regs, {}, clock_.Now(), {}};
    bool handled = adapter_->FarCall(segment, offset, regs);
    e.out = regs;
    record_.Add(std::move(e));
    if (!handled) {
        std::string where = Hex(segment, 4) + ":" + Hex(offset, 4);
        Fault("far call to " + where + ", where no code lies");
        throw Stuck("far call to " + where + ", where no code lies");
    }
}

void Machine::VideoBios(Regs& regs) { adapter_->VideoBios(regs); }

void Machine::KeyboardBios(Regs& regs) {
    switch (regs.ah()) {
        case 0x00: {
            keyboard_.Update(clock_.Now());
            while (!keyboard_.Peek()) {
                if (auto next = keyboard_.NextArrival()) {
                    clock_.AdvanceTo(*next);
                    Pass(0);
                } else if (config_.press_enter_when_idle) {
                    Key enter = ENTER_KEY;
                    enter.at_ns = clock_.Now();
                    keyboard_.Script({enter});
                    keyboard_.Update(clock_.Now());
                } else {
                    throw Stuck("the viewer waits for a key, and no key is left to press");
                }
            }
            regs.ax = keyboard_.Take()->Word();
            break;
        }
        case 0x01:
            keyboard_.Update(clock_.Now());
            if (auto key = keyboard_.Peek()) {
                regs.ax = key->Word();
                regs.zero = false;
            } else {
                regs.zero = true;
            }
            break;
        default:
            Fault("keyboard function " + Hex(regs.ah(), 2) + " is not simulated");
    }
}

void Machine::TimeBios(Regs& regs) {
    if (regs.ah() != 0x00) {
        Fault("time function " + Hex(regs.ah(), 2) + " is not simulated");
        return;
    }
    uint32_t ticks = BiosTicks();
    regs.cx = static_cast<uint16_t>(ticks >> 16);
    regs.dx = static_cast<uint16_t>(ticks);
    regs.set_al(0);  // no midnight passed
}

void Machine::Dos(Regs& regs) {
    switch (regs.ah()) {
        case 0x09: {
            uint32_t at = Physical(regs.ds, regs.dx);
            for (uint32_t n = 0; n < 0x10000; ++n) {
                char c = static_cast<char>(Read(at + n));
                if (c == '$') return;
                output_.push_back(c);
            }
            Fault("text without a '$' terminator");
            return;
        }
        case 0x4C:
            throw Terminated{regs.al()};
        case 0x62:
            regs.bx = psp_segment;
            return;
        case 0x35: {
            uint32_t at = regs.al() * IVT_ENTRY_SIZE;
            regs.bx = static_cast<uint16_t>(ram_[at] | ram_[at + 1] << 8);
            regs.es = static_cast<uint16_t>(ram_[at + 2] | ram_[at + 3] << 8);
            return;
        }
        case 0x25: {
            uint32_t at = regs.al() * IVT_ENTRY_SIZE;
            ram_[at + 0] = static_cast<uint8_t>(regs.dx);
            ram_[at + 1] = static_cast<uint8_t>(regs.dx >> 8);
            ram_[at + 2] = static_cast<uint8_t>(regs.ds);
            ram_[at + 3] = static_cast<uint8_t>(regs.ds >> 8);
            return;
        }
        default:
            Fault("DOS function " + Hex(regs.ah(), 2) + " is not simulated");
    }
}

}  // namespace pcsim
