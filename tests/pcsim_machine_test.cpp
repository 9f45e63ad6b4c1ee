// The simulated PC's own rules: what its loader refuses, where a program gets stuck, what the
// BIOS does not offer, the keyboard buffer's size, the timer tick's latency and its interrupt;
// and that its faster paths (bursts of port writes, memories handed from machine to machine)
// leave it as the slow ones would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "pcsim/clock.hpp"
#include "pcsim/loader.hpp"
#include "pcsim/adapters/vga/vga_adapter.hpp"
#include "pcsim/config.hpp"
#include "pcsim/machine.hpp"

namespace {

using pcsim::Machine;
using pcsim::MachineConfig;

// The defaults describe a file of one full 512-byte page with a 32-byte header, which leaves a
// 480-byte image. A test names just the field it wants to spoil.
struct MzHeader {
    uint16_t last_page = 0;  // bytes in the last 512-byte page; 0: the page is full
    uint16_t pages = 1;
    uint16_t relocations = 0;
    uint16_t header_paragraphs = 2;
    uint16_t min_extra = 0;  // paragraphs needed past the image
};

// An MZ file of `size` bytes, header included, whose image counts up from 0.
std::vector<uint8_t> Executable(const MzHeader& h, size_t size = 512) {
    std::vector<uint8_t> file(size);
    // The count runs over the whole file, header included, so each byte holds its own offset
    // modulo 256. With a 32-byte header the image therefore starts with the value 32, and header
    // fields not set below keep these filler values.
    for (size_t i = 0; i < size; ++i) file[i] = static_cast<uint8_t>(i);
    // Header fields are 16-bit little-endian, so the low byte goes first.
    auto put = [&file](size_t at, uint16_t v) {
        file[at] = static_cast<uint8_t>(v);
        file[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    file[0] = 'M';
    file[1] = 'Z';
    put(0x02, h.last_page);
    put(0x04, h.pages);
    put(0x06, h.relocations);
    put(0x08, h.header_paragraphs);
    put(0x0A, h.min_extra);
    return file;
}

// Loads into a new machine and returns the loader's message, or an empty string if the load
// succeeded. Exceptions of other types pass through and fail the test.
std::string LoadError(const std::vector<uint8_t>& file, const std::string& tail = "") {
    Machine machine(MachineConfig{});
    try {
        pcsim::LoadProgram(machine, file, tail);
    } catch (const pcsim::LoadError& e) {
        return e.what();
    }
    return "";
}

TEST(Loader, RefusesWhatDosCouldNotLoad) {
    // Changing the first byte alone leaves "ZZ" in place of the signature, with the rest of the
    // header intact.
    std::vector<uint8_t> not_mz = Executable({});
    not_mz[0] = 'Z';
    // Each size is pushed just over an edge: a tail of 127 characters, a file of 27 bytes where an
    // MZ header takes 28, two pages (1024 bytes) claimed by a 512-byte file, a header of 33
    // paragraphs (528 bytes). A000h extra paragraphs are 640 KB, all of conventional memory,
    // before the image is even counted.
    struct Case {
        std::vector<uint8_t> file;
        std::string tail;
        const char* message;
    } cases[] = {
        {Executable({}), std::string(127, 'x'), "DOS takes at most 126"},
        {not_mz, "", "no MZ header"},
        {std::vector<uint8_t>(0x1B, 'M'), "", "no MZ header"},
        {Executable({.pages = 0}), "", "shorter than its MZ header says"},
        {Executable({.pages = 2}), "", "shorter than its MZ header says"},
        {Executable({.header_paragraphs = 33}), "", "shorter than its MZ header says"},
        {Executable({.relocations = 1}), "", "relocations"},
        {Executable({.min_extra = 0xA000}), "", "does not fit in conventional memory"},
    };
    // The expected text is searched for within the message, so the wording around it may change.
    for (const Case& c : cases)
        EXPECT_NE(LoadError(c.file, c.tail).find(c.message), std::string::npos)
            << c.message << ": got \"" << LoadError(c.file, c.tail) << "\"";
    // The other side of the limit. The tail area at 81h to FFh of the PSP has 127 bytes, and the
    // closing carriage return takes one of them.
    EXPECT_EQ(LoadError(Executable({}), std::string(126, 'x')), "") << "126 characters load";
}

TEST(Loader, PutsTheImageAfterThePspWithTheTail) {
    Machine machine(MachineConfig{});
    // 300 bytes in all: one page whose last 300 bytes count, 32 of them header.
    const pcsim::LoadedProgram loaded =
        pcsim::LoadProgram(machine, Executable({.last_page = 300}, 300), "/VGA");
    EXPECT_EQ(loaded.psp_segment, machine.psp_segment);
    // The PSP is 256 bytes long, which is 10h paragraphs, and the image follows it directly.
    EXPECT_EQ(loaded.load_segment, machine.psp_segment + 0x10);
    const uint8_t* image = machine.Ram() + Machine::Physical(loaded.load_segment, 0);
    // The image is 300 - 32 = 268 bytes. Its byte i was file byte 32 + i, which is also its value
    // modulo 256.
    for (size_t i = 0; i < 300 - 32; ++i)
        ASSERT_EQ(image[i], static_cast<uint8_t>(32 + i)) << "image byte " << i;
    EXPECT_EQ(image[300 - 32], 0) << "nothing past the image's size";
    const uint8_t* psp = machine.Ram() + Machine::Physical(machine.psp_segment, 0);
    // The length byte counts the four characters of "/VGA" and not the carriage return stored
    // after them.
    EXPECT_EQ(psp[0x80], 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(psp + 0x81), 5), "/VGA\r");
    // The text fills 81h to 84h and the carriage return sits at 85h, so 86h is the first byte
    // after it. It must not be zero, so that a program which looks for a zero instead of the
    // return or the length is found out.
    EXPECT_NE(psp[0x86], 0) << "past the carriage return the area holds leftovers";
}

// Runs `act` on a new machine and returns why it got stuck, or an empty string if it finished.
// `act` is a plain function pointer, so the lambdas passed here cannot capture anything.
std::string StuckReason(MachineConfig config, void (*act)(Machine&)) {
    Machine machine(std::move(config));
    try {
        act(machine);
    } catch (const pcsim::Stuck& s) {
        return s.what();
    }
    return "";
}

TEST(Machine, StopsAProgramThatCannotGoOn) {
    MachineConfig no_keys;
    // Otherwise the machine would press Enter for a program that waits with no scripted key left,
    // and the wait would end.
    no_keys.press_enter_when_idle = false;
    MachineConfig short_time;
    // One millisecond; the case below passes two in a single step.
    short_time.time_limit_ns = 1'000'000;
    MachineConfig few_events;
    // Low enough that twenty reads of one port go over it, as a program polling a status bit for
    // ever would.
    few_events.event_limit = 10;
    struct Case {
        MachineConfig config;
        void (*act)(Machine&);
        const char* reason;
    } cases[] = {
        {no_keys,
         [](Machine& m) {
             pcsim::Regs r;
             m.Interrupt(0x16, r);
         },
         "no key is left to press"},
        {short_time, [](Machine& m) { m.Pass(2'000'000); }, "simulated time limit"},
        {few_events,
         [](Machine& m) {
             for (int i = 0; i < 20; ++i) m.In(0x3DA);
         },
         "stuck in a loop"},
        {MachineConfig{},
         [](Machine& m) {
             pcsim::Regs r;
             // No code has been placed at this address, so the call has nowhere to go.
             m.FarCall(0x1234, 0x5678, r);
         },
         "far call to 0x1234:0x5678"},
    };
    for (const Case& c : cases) {
        std::string reason = StuckReason(c.config, c.act);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.reason << ": got " << reason;
    }
}

// These calls return to the program instead of throwing; the gap is left in the record as one
// fault. AH chooses the function, so AX 3000h is function 30h and 0200h is function 02h.
TEST(Machine, RecordsCallsItDoesNotSimulateAsFaults) {
    struct Case {
        uint8_t vector;
        uint16_t ax;
        const char* fault;
    } cases[] = {
        {0x13, 0x0000, "interrupt 0x13 is not simulated"},
        {0x21, 0x3000, "DOS function 0x30 is not simulated"},
        {0x16, 0x1000, "keyboard function 0x10 is not simulated"},
        {0x1A, 0x0200, "time function 0x02 is not simulated"},
        {0x21, 0x0900, "text without a '$' terminator"},  // DS:DX at zeroed memory
    };
    for (const Case& c : cases) {
        Machine machine(MachineConfig{});
        pcsim::Regs regs;
        regs.ax = c.ax;
        // Matters to the last case alone, which prints from DS:DX. Memory there is zero, so the
        // search for the '$' has to give up by itself.
        regs.ds = 0x2000;
        machine.Interrupt(c.vector, regs);
        std::vector<std::string> faults = machine.GetRecord().Faults();
        // Exactly one fault: a second message for the same call would fail too, and with none the
        // index below would be out of range.
        ASSERT_EQ(faults.size(), 1u) << c.fault;
        EXPECT_EQ(faults[0], c.fault);
    }
}

TEST(Machine, TerminateCarriesTheStatus) {
    Machine machine(MachineConfig{});
    pcsim::Regs regs;
    // AH 4Ch is the DOS function that ends a program, and AL, here 2Ah, is its exit status.
    regs.ax = 0x4C2A;
    try {
        machine.Interrupt(0x21, regs);
        // The call must leave by the exception; reaching this line means the program would have
        // run on after its end.
        FAIL() << "function 4Ch returned";
    } catch (const pcsim::Terminated& t) {
        EXPECT_EQ(t.status, 0x2A);
    }
    // The call has to enter the record before the exception is thrown, or it would be missing
    // here.
    ASSERT_EQ(machine.GetRecord().Interrupts(0x21).size(), 1u) << "the call is recorded";
}

// The BIOS buffer holds 15 keys; a key pressed while it is full is lost, and one pressed
// after a key has been read gets in again.
TEST(Keyboard, FullBufferDropsKeys) {
    struct Case {
        int pressed;       // keys pressed at once
        size_t buffered;   // what the buffer holds
        const char* what;  // the fault it catches
    } cases[] = {
        {14, 14, "below the limit every key is kept"},
        {15, 15, "15 keys fill the buffer"},
        {20, 15, "keys past the 15th are dropped, not the first ones"},
    };
    for (const Case& c : cases) {
        pcsim::Keyboard keyboard;
        std::vector<pcsim::Key> keys;
        for (int i = 0; i < c.pressed; ++i)
            keys.push_back({static_cast<uint8_t>('a' + i), 0, 1000});
        keyboard.Script(keys);
        // The scripted keys all carry the time 1000, so this one update presses them together.
        keyboard.Update(1000);
        ASSERT_EQ(keyboard.Buffer().size(), c.buffered) << c.what;
        EXPECT_EQ(keyboard.Buffer().front().character, 'a') << c.what;
        // With 15 or 20 keys pressed the last one kept is 'a' + 14 = 'o'. Together with the check
        // of the front this shows that the earliest keys stay and the later ones are lost.
        EXPECT_EQ(keyboard.Buffer().back().character, 'a' + c.buffered - 1) << c.what;
    }
    pcsim::Keyboard keyboard;
    // Fifteen keys at time 0 fill the buffer, and 'y' follows at 500.
    std::vector<pcsim::Key> keys(15, pcsim::Key{'x', 0, 0});
    keys.push_back({'y', 0, 500});
    keyboard.Script(keys);
    keyboard.Update(0);
    // The read must come before the update to 500. In the other order 'y' would meet a full buffer
    // and be lost.
    keyboard.Take();
    keyboard.Update(500);
    EXPECT_EQ(keyboard.Buffer().back().character, 'y') << "room made by a read takes a key";
}

// Tick k is counted only once its latency has passed; the latency varies from tick to tick
// within 40 microseconds.
TEST(Clock, TicksCountAfterTheirLatency) {
    for (uint64_t k : {1ull, 2ull, 1000ull, 123456ull}) {
        // The moment tick k becomes visible: its nominal time plus its own latency.
        const uint64_t due = k * pcsim::NS_PER_TICK + pcsim::Clock::Latency(k);
        pcsim::Clock before, at;
        // One nanosecond earlier tick k must not count yet, while tick k - 1 already does.
        before.AdvanceTo(due - 1);
        at.AdvanceTo(due);
        EXPECT_EQ(before.TicksElapsed(), k - 1) << "tick " << k;
        EXPECT_EQ(at.TicksElapsed(), k) << "tick " << k;
        EXPECT_LT(pcsim::Clock::Latency(k), 40'000u);
    }
    EXPECT_NE(pcsim::Clock::Latency(1), pcsim::Clock::Latency(2)) << "the latency must vary";
}

TEST(Clock, BiosTickCountWrapsAtMidnight) {
    MachineConfig config;
    // The last count of the day, so a single tick takes it past midnight.
    config.start_ticks = pcsim::TICKS_PER_DAY - 1;
    Machine machine(config);
    auto ticks = [&machine] {
        pcsim::Regs r;
        machine.Interrupt(0x1A, r);
        // Function 0 of interrupt 1Ah returns the count in CX:DX, with the high half in CX.
        return static_cast<uint32_t>(r.cx) << 16 | r.dx;
    };
    EXPECT_EQ(ticks(), pcsim::TICKS_PER_DAY - 1);
    // One tick period plus 40 microseconds, the bound on the latency, so the next tick has surely
    // been counted.
    machine.Pass(pcsim::NS_PER_TICK + 40'000);
    EXPECT_EQ(ticks(), 0u) << "midnight starts the count again";
    uint32_t data_area;
    // The 32-bit count at 0040:006C. Copying its bytes avoids reading through a cast pointer,
    // which might be misaligned.
    std::memcpy(&data_area, machine.Ram() + 0x46C, sizeof data_area);
    EXPECT_EQ(data_area, 0u) << "the BIOS data area holds the same count";
}

// Puts a handler on vector 1Ch through DOS, as a program would.
void SetUserTimer(Machine& machine, pcsim::FarAddress handler) {
    pcsim::Regs r;
    // AH 25h sets an interrupt vector, AL names it, here 1Ch, and DS:DX is the handler's address.
    r.ax = 0x251C;
    r.ds = handler.segment;
    r.dx = handler.offset;
    machine.Interrupt(0x21, r);
}

// Every tick runs the handler once, entered with the interrupt flag clear as the processor
// enters an interrupt, and the interrupted code's flag comes back afterwards. A tick waits while
// the flag is clear, and while the handler of the one before still runs.
TEST(TimerTick, RunsTheHandlerThatVector1ChNamesOncePerTick) {
    // The two flags are the two reasons a tick may have to wait; in neither case may one be lost
    // or run twice.
    struct Case {
        bool flag_clear_meanwhile;   // the ticks come while interrupts are off
        bool handler_passes_a_tick;  // the first call lasts past the next tick and serves again
        const char* fault;
    } cases[] = {
        {false, false, "one call per tick"},
        {true, false, "ticks wait for the interrupt flag, then all come"},
        {false, true, "a tick during the handler waits until it returns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Machine m(MachineConfig{});
        int calls = 0, depth = 0, deepest = 0, entered_with_flag = 0;
        SetUserTimer(m, m.PlaceHostCode([&] {
            ++calls;
            // The depth goes up on entry and down on return, so a handler started inside itself
            // would leave a 2 here.
            deepest = std::max(deepest, ++depth);
            // Adds one for each entry with interrupts enabled; the total must stay 0.
            entered_with_flag += m.InterruptsEnabled();
            // Turned on as many handlers do. Without it the clear flag alone would hold back the
            // next tick, and the case of a tick during the handler would not test whether a
            // running handler does so.
            m.SetInterruptsEnabled(true);
            if (c.handler_passes_a_tick && calls == 1) {
                // Tick 6 falls due inside the first call. The ServeTimer that follows must return
                // without entering the handler again; the tick is served by the outer call later.
                m.GetClock().AdvanceTo(pcsim::Clock::CountedAt(6));
                m.ServeTimer();
            }
            --depth;
        }));
        if (c.flag_clear_meanwhile) m.SetInterruptsEnabled(false);
        // Five ticks fall due at once, and one call of ServeTimer has to serve each of them.
        m.GetClock().AdvanceTo(pcsim::Clock::CountedAt(5));
        m.ServeTimer();
        // The flag adds 1 when true: 0 calls while interrupts are off, 5 in the plain case, and 6
        // where the handler lasted past another tick.
        EXPECT_EQ(calls, c.flag_clear_meanwhile ? 0 : 5 + c.handler_passes_a_tick);
        m.SetInterruptsEnabled(true);
        // Serves the five ticks that waited in the second case. In the others nothing is due any
        // more, and the count must not move.
        m.ServeTimer();
        EXPECT_EQ(calls, 5 + c.handler_passes_a_tick);
        EXPECT_EQ(deepest, 1) << "the handler ran inside itself";
        EXPECT_EQ(entered_with_flag, 0) << "entered with interrupts on";
        EXPECT_TRUE(m.InterruptsEnabled()) << "the interrupted code's flag back";
    }
}

TEST(TimerTick, BiosHandlerDoesNothingAndAnAddressWithoutCodeIsStuck) {
    Machine m(MachineConfig{});
    // Three ticks pass with the vector still as the BIOS left it.
    m.GetClock().AdvanceTo(pcsim::Clock::CountedAt(3));
    m.ServeTimer();
    for (const pcsim::Event& e : m.GetRecord().Events())
        EXPECT_NE(e.kind, pcsim::EventKind::TIMER_TICK) << "the BIOS's own IRET is not recorded";

    // Nothing was placed at this address, and one more tick is enough to go through it.
    SetUserTimer(m, {0x1234, 0x5678});
    m.GetClock().AdvanceTo(pcsim::Clock::CountedAt(4));
    EXPECT_THROW(m.ServeTimer(), pcsim::Stuck);
    // The fault is recorded as well as thrown, so the reason can still be read from the record
    // afterwards.
    ASSERT_EQ(m.GetRecord().Faults().size(), 1u);
    EXPECT_EQ(m.GetRecord().Faults()[0],
              "timer tick through vector 1Ch to 0x1234:0x5678, where no code lies");
}


// What a run of port writes leaves that a program or a listener could see.
struct Outcome {
    std::vector<std::string> events;  // the record, with times
    std::vector<std::string> heard;   // the listener's calls and the tick handler's, with times
    std::string stuck;
    uint64_t clock = 0;
    // The record's own count, which still tells something when events are not kept and `events` is
    // empty.
    size_t counted = 0;
    uint32_t bios_ticks = 0;
    // How many keys wait in the buffer at the end; the program here reads none.
    size_t keys_buffered = 0;
    std::vector<pcsim::vga::DacColour> dac;
    // Compares each member, so a field added to Outcome joins the comparison without further
    // change.
    bool operator==(const Outcome&) const = default;
};

// Holds references to the machine and to the list it writes to, so both must outlive it.
struct Hears : pcsim::Listener {
    Machine& m;
    std::vector<std::string>& heard;
    Hears(Machine& machine, std::vector<std::string>& said) : m(machine), heard(said) {}
    void Say(const std::string& what) {
        // The clock is read at the moment of the call. A burst that told its events after moving
        // the clock on would differ here, even if the times it passed along were right.
        heard.push_back(what + " at " + std::to_string(m.GetClock().Now()));
    }
    void DacLoadBegins(uint64_t now) override { Say("dac{ " + std::to_string(now)); }
    void DacIndexWritten(uint8_t index) override { Say("index " + std::to_string(index)); }
    void DacLoadEnds(uint64_t ended_ns,
                     const std::array<pcsim::vga::DacColour, pcsim::vga::Dac::ENTRIES>&) override {
        // Notes the time given for the end beside the clock's, since a load may be told as ended
        // later than it was.
        Say("}dac " + std::to_string(ended_ns));
    }
};

// A DAC load's writes (index, then red, green, blue), each a platform call of a program that
// serves the ticks due first and takes a capture once until_ns has come: as bursts, which stop
// for that, or one by one.
Outcome LoadDac(const MachineConfig& config, bool bursts, uint64_t until_ns, bool mask_between) {
    Machine m(config);
    Outcome o;
    Hears hears(m, o.heard);
    m.Subscribe(hears);
    // The tick handler writes into the listener's list, so the order of ticks and DAC events can
    // be compared too.
    SetUserTimer(m, m.PlaceHostCode([&] { hears.Say("tick"); }));
    std::vector<pcsim::PortWrite> writes;
    // 256 entries of four writes each make 1024 writes. The component values wrap at 256.
    for (int i = 0; i < 256; ++i) {
        writes.push_back({0x3C8, static_cast<uint8_t>(i)});
        for (int c = 0; c < 3; ++c) writes.push_back({0x3C9, static_cast<uint8_t>(i + c)});
    }
    // Entries 0 to 124 take writes 0 to 499, and write 500 is the index of entry 125. Position 501
    // thus lies between that index and its red.
    if (mask_between) writes.insert(writes.begin() + 501, {0x3C6, 0xFF});  // mid-entry
    // The load, about a millisecond long, begins just before the first tick.
    m.GetClock().AdvanceTo(pcsim::Clock::CountedAt(1) - 400'000);
    try {
        // A read of another port frames the load on both sides, here and after the loop.
        m.In(0x3DA);
        bool captured = false;
        // No step in the loop header: each pass moves `made` on by the number of writes it really
        // made.
        for (size_t made = 0; made < writes.size();) {
            // A capture is taken once, at the first pass at or after until_ns, and before the
            // ticks due are served.
            if (!captured && m.GetClock().Now() >= until_ns) {
                hears.Say("capture");
                captured = true;
            }
            // Ticks are served between platform calls and not within one. A burst therefore has to
            // stop when a tick falls due, or the handler would run later than it does with single
            // writes.
            m.ServeTimer();
            if (bursts) {
                // OutBurst may stop early and returns how many writes it made; the rest goes into
                // the next pass. until_ns stays the same after the capture, so a burst has to make
                // progress even when that time is past, or the loop would not end.
                made += m.OutBurst(std::span(writes).subspan(made), until_ns);
            } else {
                m.Out(writes[made].port, writes[made].value);
                ++made;
            }
        }
        m.In(0x3DA);
    } catch (const pcsim::Stuck& e) {
        // The outcome is still filled in below, so a load cut short by a limit is compared up to
        // the point where it stopped.
        o.stuck = e.what();
    }
    // Closes a load left open when a limit broke the loop.
    m.ProgramEnded();
    // Each event becomes one line with kind, port, value and time, so a mismatch can be read in
    // the test's output.
    for (const pcsim::Event& e : m.GetRecord().Events())
        o.events.push_back(std::to_string(static_cast<int>(e.kind)) + " " +
                           std::to_string(e.port) + " " + std::to_string(e.value) + " at " +
                           std::to_string(e.time_ns));
    o.clock = m.GetClock().Now();
    o.counted = m.GetRecord().Count();
    std::memcpy(&o.bios_ticks, m.Ram() + 0x46C, sizeof o.bios_ticks);
    o.keys_buffered = m.GetKeyboard().Buffer().size();
    // The adapter class serves the EGA as well, hence the second check. On a card without a DAC
    // the list stays empty.
    if (auto* vga = dynamic_cast<pcsim::vga::VgaAdapter*>(&m.GetAdapter()); vga && vga->IsVga())
        o.dac.assign(vga->DacRegisters().Entries().begin(), vga->DacRegisters().Entries().end());
    return o;
}

TEST(Machine, ABurstOfPortWritesLeavesWhatTheWritesOneByOneLeave) {
    // The same moment at which LoadDac starts its writes; keys, captures and the time limit below
    // are placed relative to it.
    const uint64_t load_begins = pcsim::Clock::CountedAt(1) - 400'000;
    MachineConfig vga = *pcsim::ConfigForDisplay("vga");
    // Twenty keys, 37 microseconds apart, the last 703 microseconds into the load. Nobody reads
    // them, so 15 stay in the buffer and five are lost.
    for (uint64_t k = 0; k < 20; ++k) vga.keys.push_back({'a', 0x1E, load_begins + 37'000 * k});
    MachineConfig unrecorded = vga;
    unrecorded.record_events = false;
    MachineConfig event_limit = vga;
    // Below the 1024 writes of the load, so the limit stops it partway.
    event_limit.event_limit = 700;
    MachineConfig time_limit = vga;
    // Past the first tick, which is counted 400 microseconds into the load, but before the load is
    // done.
    time_limit.time_limit_ns = load_begins + 612'345;
    MachineConfig ega = *pcsim::ConfigForDisplay("ega");
    ega.keys = vga.keys;
    MachineConfig ega_unrecorded = ega;
    ega_unrecorded.record_events = false;
    // UINT64_MAX as until_ns means that no capture ever falls due. `stuck` says whether the case
    // must run into a limit.
    struct Case {
        const char* what;
        MachineConfig config;
        uint64_t until_ns;
        bool stuck;
        bool mask_between = false;  // a write to the pixel mask amid the load ends it
    } cases[] = {
        {"across keys, a BIOS tick and its handler", vga, UINT64_MAX, false},
        {"stopped where a capture is due", vga, load_begins + 250'000, false},
        {"counted, not recorded", unrecorded, UINT64_MAX, false},
        {"another port amid the load", vga, UINT64_MAX, false, true},
        {"another port amid the load, counted", unrecorded, UINT64_MAX, false, true},
        {"up to the event limit", event_limit, UINT64_MAX, true},
        {"up to the time limit", time_limit, UINT64_MAX, true},
        {"on a card whose ports are no DAC's", ega, UINT64_MAX, false},
        {"on a card whose ports are no DAC's, counted", ega_unrecorded, UINT64_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome one_by_one = LoadDac(c.config, false, c.until_ns, c.mask_between);
        const Outcome bursts = LoadDac(c.config, true, c.until_ns, c.mask_between);
        // Events and listener calls are compared first on their own, so a failure shows which list
        // differs; the comparison of whole outcomes then adds the clock, the counts and the
        // colours.
        EXPECT_EQ(bursts.events, one_by_one.events);
        EXPECT_EQ(bursts.heard, one_by_one.heard);
        EXPECT_EQ(bursts, one_by_one);
        // Makes sure that a limit case really reached its limit and that the others ran to the
        // end.
        EXPECT_EQ(!one_by_one.stuck.empty(), c.stuck) << one_by_one.stuck;
        // Two equal outcomes prove little if no tick fell within the load, so the reference run
        // must show exactly one.
        EXPECT_EQ(std::count_if(one_by_one.heard.begin(), one_by_one.heard.end(),
                                [](const std::string& h) { return h.starts_with("tick"); }),
                  1)
            << "the load crosses the first tick";
        // A run stopped by a limit may end with fewer keys pressed, so there the value is compared
        // with itself and asks nothing.
        EXPECT_EQ(one_by_one.keys_buffered, c.stuck ? one_by_one.keys_buffered : 15u);
    }
}

// A block copy from conventional memory into the video windows, as ProgramCopy makes it or
// as ProgramRead and ProgramWrite make it byte by byte: what the card's memory and the memory
// behind an undecoded window hold after it, the record and what a listener hears.
struct CopyOutcome {
    std::vector<uint8_t> seen;   // every address of the video windows, read back
    std::vector<uint8_t> card;   // the EGA/VGA's whole memory
    std::vector<uint8_t> plain;  // the memory behind the windows
    std::vector<std::string> events;
    std::vector<uint32_t> heard;  // the addresses told as video writes
    bool operator==(const CopyOutcome&) const = default;
};

// Keeps the address of each video write in the order told; the times are ignored.
struct HearsVideoWrites : pcsim::Listener {
    std::vector<uint32_t> addresses;
    void VideoWrite(uint32_t address, uint64_t) override { addresses.push_back(address); }
};

using CardSetUp = void (*)(Machine&);

CopyOutcome CopyToVideo(const MachineConfig& config, CardSetUp set_up, uint32_t to, uint16_t count,
                        bool bulk) {
    Machine m(config);
    HearsVideoWrites hears;
    m.Subscribe(hears);
    set_up(m);
    constexpr uint16_t FROM_SEGMENT = 0x2000;
    // The pattern starts 3, 10, 17 and repeats only after 256 bytes, so a byte moved by a smaller
    // distance shows up as a wrong value.
    for (uint32_t i = 0; i < count; ++i)
        m.Ram()[FROM_SEGMENT * 16 + i] = static_cast<uint8_t>(i * 7 + 3);
    // The address is split so that the offset stays below 16. From AFF0:0000 a copy can run on
    // past B0000, while A000:FF00 would wrap to the start of its segment after 256 bytes.
    const auto to_segment = static_cast<uint16_t>(to >> 4);
    const auto to_offset = static_cast<uint16_t>(to & 0x0F);
    if (bulk) {
        m.ProgramCopy(to_segment, to_offset, FROM_SEGMENT, 0, count);
    } else {
        // One read and one write per byte, in ascending order, is the reference that the block
        // copy has to match.
        for (uint16_t i = 0; i < count; ++i)
            m.ProgramWrite(to_segment, static_cast<uint16_t>(to_offset + i),
                           m.ProgramRead(FROM_SEGMENT, i));
    }
    CopyOutcome o;
    // Reads through the machine show what the card returns at each address; the two dumps after it
    // show where the bytes really lie.
    for (uint32_t at = pcsim::VIDEO_WINDOWS_START; at < pcsim::VIDEO_WINDOWS_END; ++at)
        o.seen.push_back(m.Read(at));
    // Adapters of another class leave this list empty, and the read-back above stands for their
    // memory.
    if (auto* vga = dynamic_cast<pcsim::vga::VgaAdapter*>(&m.GetAdapter()))
        for (uint32_t at = 0; at < vga->Memory().Size(); ++at)
            o.card.push_back(vga->Memory().Linear(at));
    const uint8_t* ram = std::as_const(m).Ram();
    o.plain.assign(ram + pcsim::VIDEO_WINDOWS_START, ram + pcsim::VIDEO_WINDOWS_END);
    // Kind and note are kept but no times, so this comparison does not cover how long a copy
    // takes.
    for (const pcsim::Event& e : m.GetRecord().Events())
        o.events.push_back(std::to_string(static_cast<int>(e.kind)) + " " + e.note);
    o.heard = hears.addresses;
    return o;
}

// BX is needed for the VESA call 4F02h, which takes its mode there; the plain mode sets leave it
// at 0.
void SetVideoMode(Machine& m, uint16_t ax, uint16_t bx = 0) {
    pcsim::Regs r;
    r.ax = ax;
    r.bx = bx;
    m.Interrupt(0x10, r);
}

TEST(Machine, ABlockCopyToVideoMemoryLeavesWhatTheBytesOneByOneLeave) {
    MachineConfig vga = *pcsim::ConfigForDisplay("vga");
    MachineConfig dosbox_vga = vga;
    dosbox_vga.a000_always_decoded = true;
    MachineConfig ega = *pcsim::ConfigForDisplay("ega");
    MachineConfig tseng = *pcsim::ConfigForDisplay("tseng");
    pcsim::VesaConfig small_windows;
    // Windows of 32 KB that move in steps of 4 KB, so a window can start close to the end of the
    // card's memory.
    small_windows.granularity_kb = 4;
    small_windows.window_size_kb = 32;
    MachineConfig vesa = vga;
    vesa.vesa = small_windows;
    MachineConfig mda = *pcsim::ConfigForDisplay("mda");
    MachineConfig hercules = *pcsim::ConfigForDisplay("hercules");
    MachineConfig cga = *pcsim::ConfigForDisplay("cga");
    // `to` is a physical address and `count` a number of bytes. Several copies begin shortly
    // before an edge, as B7F00 does before B8000, so that one call covers both sides.
    struct Case {
        const char* what;  // and the fault a copy unlike the writes would show
        MachineConfig config;
        CardSetUp set_up;
        uint32_t to;
        uint16_t count;
    } cases[] = {
        {"chain-4, past the end of the 64 KB window: bytes to the wrong planes or kept past it",
         vga, [](Machine& m) { SetVideoMode(m, 0x13); }, 0xAFF00, 0x200},
        {"planar with one plane enabled: planes the map mask leaves out written", vga,
         [](Machine& m) {
             SetVideoMode(m, 0x12);
             // Low byte to the index port, high byte to the data port: register 2, the map mask,
             // gets 4, which enables plane 2 alone.
             m.OutWord(0x3C4, 0x0402);
         },
         0xA1230, 0x400},
        {"odd/even text memory, before and into its window: bytes lost or doubled", vga,
         [](Machine& m) { SetVideoMode(m, 0x03); }, 0xB7F00, 0x300},
        {"write mode 2 under a bit mask: bytes passed through as they are", vga,
         [](Machine& m) {
             SetVideoMode(m, 0x12);
             // Register 5 gets 2, which is write mode 2, and then register 8, the bit mask, gets
             // 3C, so the card changes the bytes on their way in.
             m.OutWord(0x3CE, 0x0205);
             m.OutWord(0x3CE, 0x3C08);
         },
         0xA0000, 0x300},
        {"A000 decoded in text mode (DOSBox): the bytes the card leaves not kept", dosbox_vga,
         [](Machine& m) { SetVideoMode(m, 0x03); }, 0xAFF80, 0x100},
        {"write mode 3 on the EGA: a fault missed for some bytes", ega,
         [](Machine& m) {
             SetVideoMode(m, 0x10);
             // Write mode 3 belongs to the VGA. The EGA has to report it, and equally for a block
             // copy.
             m.OutWord(0x3CE, 0x0305);
         },
         0xA0000, 0x20},
        {"a chip's packed-pixel bank: bytes at the wrong linear address", tseng,
         [](Machine& m) {
             SetVideoMode(m, 0x2E);
             m.Out(0x3CD, 0x33);
         },
         0xA8000, 0x1000},
        {"a VESA window of 32 KB that wraps at the end of memory: bytes past the window kept, "
         "or the wrap missed",
         vesa,
         [](Machine& m) {
             SetVideoMode(m, 0x4F02, 0x101);
             const auto& card = dynamic_cast<const pcsim::vga::VgaAdapter&>(m.GetAdapter());
             pcsim::Regs r;
             r.ax = 0x4F05;
             // Window positions count in steps of 4 KB, so this is the last step of the card's
             // memory. The copy covers window offsets F00 to 86FF: it passes the end of memory at
             // 1000 and the end of the window at 8000.
             r.dx = static_cast<uint16_t>(card.Memory().Size() / 4096 - 1);
             m.Interrupt(0x10, r);
         },
         0xA0F00, 0x7800},
        {"the MDA's 4 KB, seen again across its window: the wrap missed", mda, [](Machine&) {},
         0xB0F00, 0x200},
        {"the Hercules card's upper page switched off: bytes kept past B8000", hercules,
         [](Machine& m) { m.Out(0x3BF, 0x01); }, 0xB7F00, 0x200},
        {"the CGA's 16 KB, seen twice in its window: the wrap missed", cga, [](Machine&) {},
         0xBBF00, 0x200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The two ways run on separate machines set up alike, so neither sees what the other
        // wrote.
        const CopyOutcome one_by_one = CopyToVideo(c.config, c.set_up, c.to, c.count, false);
        const CopyOutcome bulk = CopyToVideo(c.config, c.set_up, c.to, c.count, true);
        EXPECT_EQ(bulk.events, one_by_one.events);
        EXPECT_EQ(bulk.heard, one_by_one.heard);
        // Adds the three memory images to the comparison.
        EXPECT_TRUE(bulk == one_by_one);
        // Each byte of the copy is told as a video write, even where the card does not decode its
        // address.
        EXPECT_EQ(one_by_one.heard.size(), c.count);
    }
}

// A machine's memories go on to the next machine of the thread: what one wrote must not show.
TEST(Machine, AMachineStartsFromClearedMemoryAfterAnotherHasWrittenIt) {
    MachineConfig large_vesa = *pcsim::ConfigForDisplay("vesa");
    // 4096 bytes a line times 1024 lines gives the 4 MB.
    large_vesa.vesa->bytes_per_scan_line = 4096;
    large_vesa.vesa->y_resolution = 1024;  // 4 MB on the card, given to a smaller one next
    const struct {
        const char* what;
        MachineConfig used, fresh;
    } cases[] = {
        {"vga", *pcsim::ConfigForDisplay("vga"), *pcsim::ConfigForDisplay("vga")},
        {"vesa", *pcsim::ConfigForDisplay("vesa"), *pcsim::ConfigForDisplay("vesa")},
        {"tseng", *pcsim::ConfigForDisplay("tseng"), *pcsim::ConfigForDisplay("tseng")},
        {"a larger card's memory to a vga", large_vesa, *pcsim::ConfigForDisplay("vga")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner scope ends this machine before the next is built; while both live, its
            // memories could not be passed on.
            Machine used(c.used);
            pcsim::Regs r;
            r.ax = 0x0013;
            used.Interrupt(0x10, r);
            // FA00h is 64000, the 320 by 200 pixels of mode 13h.
            for (uint16_t at = 0; at < 0xFA00; ++at) used.ProgramWrite(0xA000, at, 0x5A);
            // A byte in conventional memory as well, because that is cleared apart from the card's
            // memory.
            used.Ram()[0x90000] = 0x77;
        }
        Machine fresh(c.fresh);
        EXPECT_EQ(std::as_const(fresh).Ram()[0x90000], 0);
        const auto& vga = dynamic_cast<const pcsim::vga::VgaAdapter&>(fresh.GetAdapter());
        size_t lit = 0;
        // Looks at the four planes directly, past the new machine's mode and mapping, and counts
        // bytes that still hold the old value.
        for (uint32_t offset = 0; offset < vga.Memory().PlaneSize(); ++offset)
            for (int plane = 0; plane < 4; ++plane) lit += vga.Memory().Plane(plane, offset) == 0x5A;
        EXPECT_EQ(lit, 0u);
    }
}

// Memory handed out a few bytes at a time is cleared for the next machine where it was written,
// whichever of the ways a BIOS, a loader or a program wrote it, on pages apart.
TEST(Machine, AMachineStartsFromClearedMemoryWhereAnotherWroteSomeBytes) {
    using Writer = void (*)(Machine&);
    // `at` is the physical address that `write` must leave non-zero. The ways differ because each
    // has to note by itself what it touched.
    const struct {
        const char* way;
        Writer write;
        uint32_t at;
    } cases[] = {
        {"a program's load", [](Machine& m) { pcsim::LoadProgram(m, Executable(MzHeader{}), ""); },
         0x8100},
        {"bytes handed out", [](Machine& m) { *m.RamBytes(0x70123, 1) = 0x77; }, 0x70123},
        {"a BIOS write", [](Machine& m) { m.Write(0x5F000, 0x77); }, 0x5F000},
        {"the ROM", [](Machine& m) { m.WriteRom(0xD1234, "\x77", 1); }, 0xD1234},
        {"memory behind an undecoded window (DOSBox)", [](Machine& m) { m.Write(0xA4321, 0x77); },
         0xA4321},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        MachineConfig config;
        // Needed by the last case, whose write would otherwise not reach the memory behind A0000;
        // the others run with it too.
        config.a000_always_decoded = true;
        {
            Machine used(config);
            c.write(used);
            // Without this a write that went elsewhere would let the check for zero below pass for
            // no reason.
            ASSERT_NE(std::as_const(used).Ram()[c.at], 0) << "nothing written";
        }
        Machine fresh(config);
        const uint8_t* ram = std::as_const(fresh).Ram();
        EXPECT_EQ(ram[c.at], 0);
        // Beyond the one address, the range from 600h up to the ROM must be zero. The vectors and
        // the BIOS data area lie below it and hold values of the machine's own.
        EXPECT_EQ(std::count(ram + 0x600, ram + pcsim::ROM_START, 0),
                  static_cast<std::ptrdiff_t>(pcsim::ROM_START - 0x600));
    }
}

}  // namespace

// Strict program memory stops exactly the accesses an untrusted picture must never make.
TEST(Machine, StrictProgramMemoryStopsStrayAccesses) {
    // Segment and offset stay apart so that addresses past 1 MB can be formed: FFFF:0010 is
    // 100000h, the first byte beyond.
    struct Access {
        bool write;
        uint16_t segment, offset;
        bool stopped;
        const char* fault;  // what letting it through would miss
    };
    // Most cases sit on an edge: writes are let through from A0000 to BFFFF, reads up to FFFFF.
    // 0000:0070 is vector 1Ch (1Ch times 4), which a program has to set through DOS.
    const Access cases[] = {
        {true, 0xA000, 0x0000, false, "the first byte of video memory refused"},
        {true, 0xBFFF, 0x000F, false, "the last byte of video memory refused"},
        {true, 0xB000, 0x8000, false, "a write the adapter does not decode refused"},
        {true, 0x9FFF, 0x000F, true, "the last byte of conventional memory written"},
        {true, 0x0000, 0x0070, true, "an interrupt vector written directly"},
        {true, 0xC000, 0x0000, true, "the video BIOS ROM written"},
        {true, 0xFFFF, 0x0010, true, "a write past 1 MB wrapped to the vectors"},
        {false, 0x9FFF, 0x000F, false, "a read of conventional memory refused"},
        {false, 0xF000, 0xFFFF, false, "the last byte of the first megabyte refused"},
        {false, 0xFFFF, 0x0010, true, "a read past 1 MB wrapped"},
    };
    for (const Access& a : cases) {
        MachineConfig config;
        config.strict_program_memory = true;
        Machine m(config);
        auto access = [&] {
            if (a.write)
                m.ProgramWrite(a.segment, a.offset, 0x55);
            else
                m.ProgramRead(a.segment, a.offset);
        };
        // The type of the exception matters: a stray access must raise MemoryViolation, and
        // another exception would fail the case.
        if (a.stopped)
            EXPECT_THROW(access(), pcsim::MemoryViolation) << a.fault;
        else
            EXPECT_NO_THROW(access()) << a.fault;
    }
}
