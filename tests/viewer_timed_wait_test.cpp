// The wait on the simulated PC: how long "/W" holds the picture, which keys end it, what the exit
// status and the keyboard buffer are afterwards, and the interrupt 1Ch vector around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "convert/test_card.hpp"
#include "expected_screen.hpp"
#include "pcsim/clock.hpp"
#include "sim_support.hpp"

namespace {

using pcsim::DisplayKind;
using pcsim::Event;
using pcsim::EventKind;
using testing_support::BlankPicture;
using testing_support::Display;
using testing_support::RunOnSim;

constexpr uint64_t SECOND_NS = 1'000'000'000;
constexpr uint16_t BIOS_IRET_SEGMENT = 0xF000;  // where every vector points after a plain boot
constexpr uint16_t BIOS_IRET_OFFSET = 0xFF53;
constexpr size_t VECTOR_TABLE_BYTES = 1024;

constexpr pcsim::Key KeyA(uint64_t at_ns) { return {'a', 0x1E, at_ns}; }
constexpr pcsim::Key KeyB(uint64_t at_ns) { return {'b', 0x30, at_ns}; }
constexpr pcsim::Key KeyF1(uint64_t at_ns) { return {0, 0x3B, at_ns}; }

bool IsVectorCall(const Event& e, uint8_t function) {
    return e.kind == EventKind::INTERRUPT && e.port == 0x21 && e.in.ah() == function &&
           e.in.al() == 0x1C;
}

// The timed wait as the record shows it: from the DOS call that puts the viewer's handler on
// vector 1Ch to the one that puts the BIOS's back.
struct Wait {
    const Event* installed = nullptr;
    const Event* restored = nullptr;
    uint64_t Ticks() const {
        return pcsim::Clock::TicksAt(restored->time_ns) - pcsim::Clock::TicksAt(installed->time_ns);
    }
};

std::optional<Wait> TimedWaitOf(host::ViewerRun& run) {
    Wait wait;
    for (const Event& e : run.Machine().GetRecord().Events()) {
        if (!IsVectorCall(e, 0x25)) continue;
        const bool bios = e.in.ds == BIOS_IRET_SEGMENT && e.in.dx == BIOS_IRET_OFFSET;
        (bios ? wait.restored : wait.installed) = &e;
    }
    if (!wait.installed || !wait.restored) return std::nullopt;
    return wait;
}

std::string BufferAfter(host::ViewerRun& run) {
    std::string keys;
    for (const pcsim::Key& k : run.Machine().GetKeyboard().Buffer())
        keys += k.character ? std::string(1, static_cast<char>(k.character))
                            : "<" + std::to_string(k.scan) + ">";
    return keys;
}

host::ViewerRun RunWithKeys(const std::string& tail, std::vector<pcsim::Key> keys) {
    pcsim::MachineConfig config = Display(DisplayKind::VGA);
    config.keys = std::move(keys);
    config.press_enter_when_idle = false;  // the untimed wait gets only the scripted keys
    return RunOnSim(BlankPicture(64, 8, 8), config, tail);
}

// A second is 18 ticks, counted from the tick after the handler is in place.
TEST(TimedWait, LastsEighteenTicksASecond) {
    struct Case {
        const char* tail;
        uint64_t ticks;
        const char* fault;
    } cases[] = {
        {"/W01", 18, "one second"},
        {"/W99", 99 * 18, "the longest wait: the countdown's product must not be cut"},
        {"/W03 /KEY", 3 * 18, "/KEY without a key waits the whole time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        host::ViewerRun run = RunWithKeys(c.tail, {});
        EXPECT_EQ(testing_support::Status(run), 0) << run.Result().stuck;
        const std::optional<Wait> wait = TimedWaitOf(run);
        ASSERT_TRUE(wait) << "no handler put on vector 1Ch and taken off again";
        EXPECT_EQ(wait->Ticks(), c.ticks);
        EXPECT_EQ(run.Machine().GetAdapter().Mode(), 0x03) << "text mode after the wait";
    }
}

// How a wait ends, as the record shows it.
enum class Ends : uint8_t {
    WITHOUT_TIMED_WAIT,  // no handler ever goes on vector 1Ch
    RUNNING_OUT,         // after the two seconds of "/W02"
    AFTER_THE_FIRST_KEY  // on the first tick after the first key, or after the wait began
};

// What a key does depends on the wait and on /KEY; a key that ends a timed wait stays for the
// next program, the one the untimed wait reads is gone.
TEST(TimedWait, KeysEndTheWaitAsTheSwitchesSay) {
    struct Case {
        const char* tail;
        std::vector<pcsim::Key> keys;
        int status;
        std::string buffer_after;
        Ends ends;
        const char* fault;
    } cases[] = {
        {"/W05 /KEY",
         {KeyA(0)},
         'a',
         "a",
         Ends::AFTER_THE_FIRST_KEY,
         "a key from the drawing ends the wait on its first tick"},
        {"/W05 /KEY",
         {KeyF1(0)},
         0,
         "<59>",
         Ends::AFTER_THE_FIRST_KEY,
         "a key without a character gives status 0"},
        {"/W05 /KEY",
         {KeyB(2 * SECOND_NS)},
         'b',
         "b",
         Ends::AFTER_THE_FIRST_KEY,
         "a key during the wait"},
        {"/W05 /KEY",
         {KeyA(SECOND_NS), KeyB(SECOND_NS)},
         'a',
         "ab",
         Ends::AFTER_THE_FIRST_KEY,
         "the first of two keys counts, and both stay"},
        {"/W02",
         {KeyA(0), KeyB(SECOND_NS)},
         0,
         "ab",
         Ends::RUNNING_OUT,
         "without /KEY keys neither end the wait nor change the status"},
        {"",
         {KeyA(0), KeyB(0)},
         'a',
         "b",
         Ends::WITHOUT_TIMED_WAIT,
         "the untimed wait takes its key at once"},
        {"/W00", {KeyA(0)}, 0, "a", Ends::WITHOUT_TIMED_WAIT, "no wait reads no key"},
        {"/W0", {KeyA(0)}, 0, "a", Ends::WITHOUT_TIMED_WAIT, "one digit: no wait either"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        host::ViewerRun run = RunWithKeys(c.tail, c.keys);
        EXPECT_EQ(testing_support::Status(run), c.status) << run.Result().stuck;
        EXPECT_EQ(BufferAfter(run), c.buffer_after);
        const std::optional<Wait> wait = TimedWaitOf(run);
        switch (c.ends) {
            case Ends::WITHOUT_TIMED_WAIT:
                EXPECT_FALSE(wait);
                break;
            case Ends::RUNNING_OUT:
                ASSERT_TRUE(wait);
                EXPECT_EQ(wait->Ticks(), 2u * 18);
                break;
            case Ends::AFTER_THE_FIRST_KEY: {
                ASSERT_TRUE(wait);
                const uint64_t from = std::max(c.keys[0].at_ns, wait->installed->time_ns);
                EXPECT_EQ(pcsim::Clock::TicksAt(wait->restored->time_ns),
                          pcsim::Clock::TicksAt(from) + 1);
                break;
            }
        }
    }
}

// Nothing but the timed wait touches vector 1Ch, and it leaves the table as it found it, each
// change made with interrupts off.
TEST(TimedWait, PutsTheVectorBackWithInterruptsOffAroundEachChange) {
    pcsim::MachineConfig config = Display(DisplayKind::VGA);
    host::ViewerRun run(config, BlankPicture(64, 8, 8), "/W01 /KEY");
    std::vector<uint8_t> before(run.Machine().Ram(), run.Machine().Ram() + VECTOR_TABLE_BYTES);
    run.Run();
    EXPECT_EQ(testing_support::Status(run), 0) << run.Result().stuck;
    EXPECT_EQ(std::memcmp(before.data(), run.Machine().Ram(), VECTOR_TABLE_BYTES), 0)
        << "the vector table differs after the run";

    const std::vector<Event>& events = run.Machine().GetRecord().Events();
    int gets = 0, sets = 0, ticks = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind == EventKind::TIMER_TICK) ++ticks;
        const bool get = IsVectorCall(events[i], 0x35), set = IsVectorCall(events[i], 0x25);
        if (!get && !set) continue;
        gets += get;
        sets += set;
        ASSERT_TRUE(i > 0 && i + 1 < events.size());
        EXPECT_EQ(events[i - 1].kind, EventKind::INTERRUPTS_OFF) << "cli before event " << i;
        EXPECT_FALSE(events[i].interrupts_enabled) << "event " << i;
        EXPECT_EQ(events[i + 1].kind, EventKind::INTERRUPTS_ON) << "sti after event " << i;
    }
    EXPECT_EQ(gets, 1);
    EXPECT_EQ(sets, 2) << "the handler put in place, the old one put back";
    EXPECT_GE(ticks, 18) << "the handler ran on the ticks of the wait";
}

// A tick enters the handler with interrupts off, as the processor takes any interrupt; the
// handler turns them on before anything else, so that the keyboard's interrupt, among others,
// is served while it asks the BIOS for a key.
TEST(TimedWait, TheHandlerTurnsInterruptsOnFirst) {
    host::ViewerRun run = RunWithKeys("/W01 /KEY", {});
    EXPECT_EQ(testing_support::Status(run), 0) << run.Result().stuck;
    const std::vector<Event>& events = run.Machine().GetRecord().Events();
    int ticks = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].kind != EventKind::TIMER_TICK) continue;
        ++ticks;
        ASSERT_LT(i + 1, events.size());
        EXPECT_EQ(events[i + 1].kind, EventKind::INTERRUPTS_ON) << "the tick's first event";
    }
    EXPECT_GE(ticks, 18);
    for (const Event& e : run.Machine().GetRecord().Interrupts(0x16))
        EXPECT_TRUE(e.interrupts_enabled) << "a key asked for with interrupts off";
}

// "picexe run -o" keeps the screen as the viewer begins to wait, timed waits included: the
// picture, not the text screen that follows.
TEST(TimedWait, ScreenIsKeptAsTheWaitBegins) {
    const convert::IndexedPicture card = convert::MakeTestCard(64, 40, 8);
    format::PictureDescription pic = testing_support::Described(64, 40, 8);
    pic.palette = card.palette;
    const std::vector<uint8_t> file = format::BuildPictureExecutable(
        testing_support::Stub(), pic, format::EncodeRows(pic, card.indices));
    host::ViewerRun run = RunOnSim(file, Display(DisplayKind::VGA), "/W01");
    ASSERT_TRUE(testing_support::ScreenAtWait(run)) << run.Result().stuck;
    EXPECT_TRUE(testing_support::SameScreen(
        *testing_support::ScreenAtWait(run),
        testing_support::ExpectedScreen(file, testing_support::ScreenMode::VGA_13)));
}

}  // namespace
