// The fades on the simulated PC: the DAC of every step and the screen at some, computed from
// the picture's palette by the subtractive rule, and where "/FAD" must change nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "expected_screen.hpp"
#include "pcsim/adapters/vga/vga_adapter.hpp"
#include "pcsim/clock.hpp"
#include "sim_support.hpp"

namespace {

using pcsim::vga::DacColour;
using testing_support::RunOnSim;

constexpr int STEPS = 256;
constexpr size_t BITS_OFFSET = 64 + 0x11;  // bits per pixel in the file: MZ header, then image

// Components on both sides of every edge the rule has: 0 to 3 never show, 4 shows at the
// fade-in's last step, 255 at its fifth; the rest spread over the scale.
uint8_t PaletteByte(size_t j) {
    static constexpr uint8_t EDGES[] = {0, 1, 2, 3, 4, 5, 7, 8, 127, 128, 251, 252, 253, 254, 255};
    return j < std::size(EDGES) ? EDGES[j] : static_cast<uint8_t>(j * 37 + 11);
}

// A 16 x 16 picture whose pixels show every entry its depth reaches.
format::PictureDescription FadePicture(int bits) {
    format::PictureDescription pic = testing_support::Described(16, 16, bits);
    for (size_t j = 0; j < 768; ++j) pic.palette[j] = PaletteByte(j);
    return pic;
}

std::vector<uint8_t> Indices(int bits) {
    std::vector<uint8_t> indices(256);
    for (size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<uint8_t>(i & ((1u << std::min(bits, 8)) - 1));
    return indices;
}

std::vector<uint8_t> FadeFile(int bits) {
    format::PictureDescription pic = FadePicture(bits);
    return format::BuildPictureExecutable(testing_support::Stub(), pic,
                                          format::EncodeRows(pic, Indices(bits)));
}

uint8_t Component(const DacColour& c, int k) { return k == 0 ? c.red : k == 1 ? c.green : c.blue; }

// What fade level d puts in the DAC for palette byte j.
uint8_t Faded(size_t j, int d) {
    return static_cast<uint8_t>(std::max(0, PaletteByte(j) - d) >> 2);
}

// The DAC as the viewer left it, for a run that kept its graphics mode.
std::array<DacColour, 256> DacOf(host::ViewerRun& run) {
    auto& vga = dynamic_cast<pcsim::vga::VgaAdapter&>(run.Machine().GetAdapter());
    std::array<DacColour, 256> dac;
    for (int i = 0; i < 256; ++i) dac[i] = vga.DacRegisters().Entry(static_cast<uint8_t>(i));
    return dac;
}

pcsim::MachineConfig Machine(const char* display) { return *pcsim::ConfigForDisplay(display); }

struct FadingDisplay {
    const char* display;  // as pcsim::ConfigForDisplay names it
    const char* tail;     // a switch where detection would not choose the display
    int bits;
    size_t entries;       // programmed per step
    size_t loads_before;  // DAC loads through the ports before the fade-in: the load at mode set
};

const FadingDisplay FADING[] = {
    {"vga", "", 8, 256, 1},       // mode 13h
    {"vesa", "/VSA", 8, 256, 1},  // a super VGA, banked
    {"vga", "", 4, 16, 0},        // mode 12h, loaded through the BIOS
    {"vga", "", 2, 4, 0},
};

TEST(Fades, EveryStepFollowsTheSubtractiveRule) {
    for (const FadingDisplay& c : FADING) {
        SCOPED_TRACE(std::string(c.display) + " " + c.tail + ", " + std::to_string(c.bits) +
                     " bits per pixel");
        auto plain = RunOnSim(FadeFile(c.bits), Machine(c.display), std::string(c.tail) + " /DIS");
        const std::array<DacColour, 256> loaded = DacOf(plain);
        auto run =
            RunOnSim(FadeFile(c.bits), Machine(c.display), std::string(c.tail) + " /FAD /DIS");
        ASSERT_EQ(testing_support::Status(run), 0x0D);
        const std::vector<host::DacLoad>& loads = run.DacLoads();
        ASSERT_EQ(loads.size(), c.loads_before + 2 * STEPS) << "256 steps each way, nothing else";
        auto fade_in = [&](int k) -> const host::DacLoad& { return loads[c.loads_before + k]; };
        auto fade_out = [&](int k) -> const host::DacLoad& {
            return loads[c.loads_before + STEPS + k];
        };

        for (int k = 0; k < 2 * STEPS; ++k) {
            const host::DacLoad& step = loads[c.loads_before + k];
            const int d = k < STEPS ? 255 - k : k - STEPS;
            for (size_t i = 0; i < 256; ++i) {
                ASSERT_EQ(step.indexes_written[i], i < c.entries)
                    << "step " << k << ", entry " << i << ": 2 to the bits per pixel entries";
                for (int rgb = 0; rgb < 3; ++rgb) {
                    // Entries past the count keep what the mode set left, step after step.
                    const uint8_t expected =
                        i < c.entries ? Faded(3 * i + rgb, d) : Component(fade_in(0).dac[i], rgb);
                    ASSERT_EQ(Component(step.dac[i], rgb), expected)
                        << "step " << k << " (level " << d << "), entry " << i << " component "
                        << rgb;
                }
            }
        }
        for (size_t i = 0; i < c.entries; ++i) {
            EXPECT_EQ(fade_in(STEPS - 1).dac[i], loaded[i])
                << "entry " << i << ": the fade-in ends on the load without /FAD";
            EXPECT_EQ(fade_out(0).dac[i], loaded[i])
                << "entry " << i << ": the fade-out starts from the colours on screen";
        }
        // Unreached entries show what the mode set left: the 16 registers of mode 12h loaded
        // black under /FAD, and the BIOS's colours above them.
        for (size_t i = c.entries; i < 256; ++i)
            EXPECT_EQ(fade_in(0).dac[i], i < 16 ? DacColour{} : loaded[i]) << "entry " << i;
        for (size_t i = 0; i < c.entries; ++i)
            EXPECT_EQ(fade_out(STEPS - 1).dac[i], DacColour{}) << "entry " << i << " ends black";
        EXPECT_EQ(DacOf(run), fade_out(STEPS - 1).dac) << "/DIS exits with the last step's DAC";

        // A component P of 4 or more first shows at fade-in step 259 - P; 0 to 3 never do.
        for (size_t j = 0; j < 3 * c.entries; ++j) {
            int first = -1;
            for (int k = 0; k < STEPS && first < 0; ++k)
                if (Component(fade_in(k).dac[j / 3], static_cast<int>(j % 3)) != 0) first = k;
            const int p = PaletteByte(j);
            EXPECT_EQ(first, p < 4 ? -1 : 259 - p) << "palette byte " << j << " = " << p;
        }
    }
}

// What the user sees: the screen as a step ends equals the picture drawn with the palette that
// step's level leaves.
TEST(Fades, ScreenAtAStepShowsThePictureAtThatLevel) {
    struct Step {
        int load;  // counted from the fade-in's first step
        int level;
    } steps[] = {{0, 255}, {3, 252}, {4, 251},   {130, 125},
                 {255, 0}, {256, 0}, {400, 144}, {511, 255}};
    for (const FadingDisplay& c : FADING) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits per pixel " + c.tail);
        host::ViewerRun run(Machine(c.display), FadeFile(c.bits), std::string(c.tail) + " /FAD");
        for (const Step& s : steps)
            run.CaptureScreen(
                {host::CaptureMoment::DAC_LOAD, 0, c.loads_before + static_cast<size_t>(s.load)});
        run.Run();
        ASSERT_EQ(run.Captures().size(), std::size(steps));
        for (size_t n = 0; n < std::size(steps); ++n) {
            format::PictureDescription pic = FadePicture(c.bits);
            for (size_t j = 0; j < 768; ++j)
                pic.palette[j] = static_cast<uint8_t>(std::max(0, PaletteByte(j) - steps[n].level));
            const testing_support::ScreenMode mode =
                testing_support::ModeForDisplay(c.display, c.bits);
            EXPECT_TRUE(testing_support::SameScreen(
                run.Captures()[n].screen, testing_support::ExpectedScreen(
                                              pic, format::EncodeRows(pic, Indices(c.bits)), mode)))
                << "load " << steps[n].load << " at level " << steps[n].level;
        }
    }
}

std::vector<std::string> Writes(host::ViewerRun& run) {
    std::vector<std::string> writes;
    for (const std::string& line : run.Machine().GetRecord().PortSequence())
        if (line.rfind("in", 0) != 0) writes.push_back(line);
    return writes;
}

// The CGA, the EGA and the Hercules card have no DAC to fade, and a monochrome picture shows in
// the colours of the mode: "/FAD" must leave the run as it is without it, port for port.
TEST(Fades, FadeOptionChangesNothingWithoutADacOrForOneBit) {
    struct Case {
        const char* display;
        const char* tail;
        int bits;
    } cases[] = {
        {"ega", "", 4},     {"vga", "/EGA", 4},  {"cga", "", 1},
        {"vga", "/CGA", 1}, {"hercules", "", 1}, {"vga", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.display) + " " + c.tail + ", " + std::to_string(c.bits) +
                     " bits per pixel");
        auto plain = RunOnSim(FadeFile(c.bits), Machine(c.display), c.tail);
        auto faded = RunOnSim(FadeFile(c.bits), Machine(c.display), std::string(c.tail) + " /FAD");
        EXPECT_EQ(testing_support::Status(faded), testing_support::Status(plain));
        // Detection samples status bits whose phase depends on the time the longer command
        // line took to read; what the viewer wrote must be the same.
        EXPECT_EQ(Writes(faded), Writes(plain));
        EXPECT_EQ(faded.Machine().GetRecord().CountInterrupts(),
                  plain.Machine().GetRecord().CountInterrupts());
        EXPECT_TRUE(faded.DacLoads().size() <= 1) << "no fade step";
        const pcsim::Image* plain_screen = testing_support::ScreenAtWait(plain);
        const pcsim::Image* faded_screen = testing_support::ScreenAtWait(faded);
        ASSERT_TRUE(plain_screen && faded_screen) << "both draw and wait";
        EXPECT_TRUE(testing_support::SameScreen(*faded_screen, *plain_screen));
    }
}

// However many bits per pixel a header claims, a step programs at most the DAC's 256 entries;
// the count is 2 to that power below 8.
TEST(Fades, EntryCountNeverPassesTheDac) {
    struct Case {
        int16_t bits;  // patched into an 8-bit picture's header
        size_t entries;
    } cases[] = {{5, 32},   {6, 64},     {7, 128}, {9, 256},
                 {16, 256}, {0x7FFF, 256}, {-1, 256}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("bits per pixel " + std::to_string(c.bits));
        std::vector<uint8_t> file = FadeFile(8);
        file[BITS_OFFSET] = static_cast<uint8_t>(c.bits);
        file[BITS_OFFSET + 1] = static_cast<uint8_t>(c.bits >> 8);
        auto run = RunOnSim(file, Machine("vga"), "/FAD");
        ASSERT_EQ(testing_support::Status(run), 0x0D);
        const std::vector<host::DacLoad>& loads = run.DacLoads();
        ASSERT_GE(loads.size(), 2u * STEPS);
        for (size_t n = loads.size() - 2 * STEPS; n < loads.size(); ++n)
            ASSERT_EQ(loads[n].indexes_written.count(), c.entries) << "load " << n;
        const size_t mode_set_entries = loads.size() > 2 * STEPS ? 256 : 0;
        EXPECT_EQ(run.Machine().GetRecord().PortWrites(0x3C8).size(),
                  mode_set_entries + 2 * STEPS * c.entries)
            << "one index write per entry, none beyond";
    }
}

// On a Hercules card, detection takes a large 256-colour picture to the VGA, whose input status
// port is not there: it reads FFh, a retrace that never ends. The first wait runs out its limit
// of 32,768 reads; the rest of the run waits no more, and every step still programs all 256
// entries. The run ends within the simulated PC's limits, the fades taking no longer than on a
// VGA once that limit has been paid.
TEST(Fades, ACardThatNeverRetracesPaysTheWaitsLimitOnce) {
    constexpr size_t LIMIT = 32768;
    const std::vector<uint8_t> file = testing_support::BlankPicture(640, 480, 8);
    auto run = RunOnSim(file, Machine("hercules"), "/FAD");
    ASSERT_EQ(testing_support::Status(run), 0x0D) << run.Result().stuck;
    const pcsim::Record& record = run.Machine().GetRecord();
    // Detection reads the status port too; the DAC loads come after the mode set.
    size_t status_reads = 0;
    bool loading = false;
    for (const pcsim::Event& e : record.Events()) {
        loading = loading || (e.kind == pcsim::EventKind::INTERRUPT && e.port == 0x10 &&
                              e.in.ax == 0x0013);
        if (loading && e.kind == pcsim::EventKind::PORT_IN && (e.port == 0x3DA || e.port == 0x3BA))
            ++status_reads;
    }
    EXPECT_EQ(status_reads, LIMIT) << "one wait runs out, and no other reads the status";
    EXPECT_EQ(record.PortWrites(0x3C8).size(), (1 + 2 * STEPS) * 256u)
        << "the load at mode setting and every step, all 256 entries";
    EXPECT_EQ(record.PortWrites(0x3C6).size(), 1 + 2 * STEPS) << "a PEL mask write each load";

    auto vga = RunOnSim(file, Machine("vga"), "/FAD");
    ASSERT_EQ(testing_support::Status(vga), 0x0D) << vga.Result().stuck;
    const uint64_t limit_ns = LIMIT * (pcsim::cost::PORT_ACCESS_NS + pcsim::cost::SPIN_NS);
    EXPECT_LE(run.Machine().GetClock().Now(), vga.Machine().GetClock().Now() + limit_ns);
}

// The longest run a picture can ask for: both fades of 256 entries on a card whose retrace
// never ends, and the longest timed wait, which /KEY has read the keyboard on every tick of.
// It ends through DOS well inside the simulated PC's limits, and inside the tighter ones that
// runs of untrusted pictures take (a million events, 120 s).
TEST(Fades, TheLongestRunEndsWellInsideTheSimulatedPcsLimits) {
    auto run =
        RunOnSim(testing_support::BlankPicture(640, 480, 8), Machine("hercules"), "/FAD /W99 /KEY");
    ASSERT_EQ(testing_support::Status(run), 0) << run.Result().stuck;
    EXPECT_LT(run.Machine().GetRecord().Events().size(), 1'000'000u);
    EXPECT_LT(run.Machine().GetClock().Now(), 120'000'000'000u);
}

// With "/DIS" the viewer exits in its graphics mode with the faded entries black: the screen is
// black, and entries the fades do not reach keep their colours.
TEST(Fades, StayingInGraphicsLeavesTheScreenBlack) {
    for (const FadingDisplay& c : FADING) {
        SCOPED_TRACE(std::to_string(c.bits) + " bits per pixel " + c.tail);
        auto run =
            RunOnSim(FadeFile(c.bits), Machine(c.display), std::string(c.tail) + " /FAD /DIS");
        ASSERT_EQ(testing_support::Status(run), 0x0D);
        const pcsim::Image screen = run.Machine().GetAdapter().Render();
        EXPECT_EQ(screen.width, std::string(c.display) == "vga" && c.bits == 8 ? 320 : 640)
            << "still in the graphics mode";
        EXPECT_TRUE(std::all_of(screen.pixels.begin(), screen.pixels.end(),
                                [](const pcsim::Rgb& p) { return p == pcsim::Rgb{}; }));
        const std::array<DacColour, 256> dac = DacOf(run);
        for (size_t i = 0; i < c.entries; ++i) EXPECT_EQ(dac[i], DacColour{}) << "entry " << i;
    }
}

// A timed wait sits between the fades as the key wait does: "/W00" none, the fade-out at once;
// "/W01" its 18 ticks. Neither reads a key, and the status is 0.
TEST(Fades, TimedWaitBetweenTheFades) {
    struct Case {
        const char* tail;
        uint64_t ticks;
    } cases[] = {{"/FAD /W00", 0}, {"/FAD /W01", 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        auto run = RunOnSim(FadeFile(8), Machine("vga"), c.tail);
        EXPECT_EQ(testing_support::Status(run), 0);
        EXPECT_TRUE(run.Machine().GetRecord().Interrupts(0x16).empty()) << "no key read";
        const std::vector<host::DacLoad>& loads = run.DacLoads();
        ASSERT_EQ(loads.size(), 1u + 2 * STEPS);
        const uint64_t between = loads[1 + STEPS].begun_ns - loads[STEPS].ended_ns;
        EXPECT_GE(between, c.ticks * pcsim::NS_PER_TICK - (c.ticks ? pcsim::NS_PER_TICK : 0));
        EXPECT_LT(between, (c.ticks + 1) * pcsim::NS_PER_TICK);
        for (const pcsim::vga::DacColour& entry : loads.back().dac)
            EXPECT_EQ(entry, DacColour{}) << "the fade-out ends black";
    }
}

}  // namespace
