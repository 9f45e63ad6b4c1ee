// The super VGA probes on the simulated PC, one at a time: what each chip answers, and the
// Tseng Labs probe's exact port sequence.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "detect/super_vga.hpp"
#include "modes/displays.hpp"
#include "pcsim/adapters/vga/vga_adapter.hpp"
#include "viewer_host_support.hpp"

namespace {

using pcsim::DisplayKind;
using testing_support::ViewerOnMachine;

constexpr uint32_t VIDEO_ROM = 0xC0000;
constexpr uint16_t MISC_OUTPUT_WRITE = 0x3C2;
constexpr uint8_t MISC_MONO_PORTS = 0x66;  // mode 03h's value with bit 0 clear

pcsim::MachineConfig Config(DisplayKind kind) {
    pcsim::MachineConfig config;
    config.display = kind;
    return config;
}

pcsim::vga::VgaAdapter& Vga(ViewerOnMachine& v) {
    return dynamic_cast<pcsim::vga::VgaAdapter&>(v.Machine().GetAdapter());
}

const char* Name(ProbeAnswer answer) {
    switch (answer) {
        case ProbeAnswer::NOT_MINE:
            return "not mine";
        case ProbeAnswer::MINE:
            return "mine";
        case ProbeAnswer::ONLY_VGA:
            return "only VGA";
    }
    return "?";
}

// --- The Tseng Labs probe, access by access ----------------------------------------------

std::string Hex(uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// The probe's accesses as its documentation tables them, by number: one line per access, and
// a delay as a line of its own. "??" stands for a value read that the probe does not use.
std::vector<std::string> TsengSequence(bool colour, uint8_t a, uint8_t b,
                                       std::optional<std::pair<uint8_t, uint8_t>> p_q) {
    const std::string status = colour ? "3DA" : "3BA";
    const std::string mode_control = colour ? "3D8" : "3B8";
    const std::string crtc_index = colour ? "3D4" : "3B4";
    const std::string crtc_data = colour ? "3D5" : "3B5";
    struct Access {
        std::string line;
        bool delay;
    };
    // clang-format off
    std::vector<Access> accesses = {
        /* 1 */  {"in 3CC ??",                  false},
        /* 2 */  {"out 3BF 03",                 false},
        /* 3 */  {"out " + mode_control + " A0", false},
        /* 4 */  {"in " + status + " ??",       false},
        /* 5 */  {"inw 3C0 ??",                 true},
        /* 6 */  {"out 3C0 36",                 false},
        /* 7 */  {"in 3C1 " + Hex(a),           true},
        /* 8 */  {"in " + status + " ??",       true},
        /* 9 */  {"out 3C0 36",                 true},
        /* 10 */ {"out 3C0 " + Hex(a ^ 0x10),   true},
        /* 11 */ {"in " + status + " ??",       true},
        /* 12 */ {"out 3C0 36",                 true},
        /* 13 */ {"in 3C1 " + Hex(b),           true},
        /* 14 */ {"in " + status + " ??",       false},
        /* 15 */ {"out 3C0 36",                 true},
        /* 16 */ {"out 3C0 " + Hex(a),          true},
    };
    if (p_q) {
        const auto [p, q] = *p_q;
        accesses.insert(accesses.end(), {
            /* 17 */ {"in 3CC ??",                             false},
            /* 18 */ {"out " + crtc_index + " 33",             true},
            /* 19 */ {"in " + crtc_data + " " + Hex(p),        true},
            /* 20 */ {"out " + crtc_data + " " + Hex(p ^ 0x0F), true},
            /* 21 */ {"in " + crtc_data + " " + Hex(q),        false},
            /* 22 */ {"out " + crtc_data + " " + Hex(p),       false},
        });
    }
    // clang-format on
    std::vector<std::string> lines;
    for (const Access& access : accesses) {
        lines.push_back(access.line);
        if (access.delay) lines.push_back("delay");
    }
    return lines;
}

// Lines equal, a "??" in the expected line matching any value read.
::testing::AssertionResult SameSequence(const std::vector<std::string>& actual,
                                        const std::vector<std::string>& expected) {
    for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const std::string a = i < actual.size() ? actual[i] : "(nothing)";
        const std::string e = i < expected.size() ? expected[i] : "(nothing)";
        const size_t wild = e.find("??");
        const bool same = wild == std::string::npos
                              ? a == e
                              : a.size() > wild && a.compare(0, wild, e, 0, wild) == 0;
        if (!same)
            return ::testing::AssertionFailure()
                   << "access " << i << ": " << a << ", expected " << e << " (" << actual.size()
                   << " lines, " << expected.size() << " expected)";
    }
    return ::testing::AssertionSuccess();
}

TEST(ProbeTseng, MakesTheTabledPortAccessesWithTheirDelays) {
    using PQ = std::optional<std::pair<uint8_t, uint8_t>>;
    struct Case {
        const char* what;
        DisplayKind kind;
        bool colour;
        uint8_t a, b;  // attribute register 16h, as first read and read back
        PQ p_q;        // CRTC register 33h, the same; none when the probe stops after 16
        ProbeAnswer answer;
    } cases[] = {
        // Both registers start at 0 and hold what is written.
        {"ET4000", DisplayKind::TSENG, true, 0x00, 0x10, PQ{{0x00, 0x0F}}, ProbeAnswer::MINE},
        {"ET4000 on the monochrome ports", DisplayKind::TSENG, false, 0x00, 0x10, PQ{{0x00, 0x0F}},
         ProbeAnswer::MINE},
        // No register 33h: the bus floats at FFh however it is written.
        {"ET3000", DisplayKind::TSENG_ET3000, true, 0x00, 0x10, PQ{{0xFF, 0xFF}},
         ProbeAnswer::NOT_MINE},
        // No register 16h either: the probe ends after the attribute test.
        {"plain VGA", DisplayKind::VGA, true, 0xFF, 0xFF, std::nullopt, ProbeAnswer::NOT_MINE},
        {"plain VGA on the monochrome ports", DisplayKind::VGA, false, 0xFF, 0xFF, std::nullopt,
         ProbeAnswer::NOT_MINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewerOnMachine v(Config(c.kind));
        if (!c.colour) v.Machine().Out(MISC_OUTPUT_WRITE, MISC_MONO_PORTS);
        v.Record().Clear();
        EXPECT_EQ(Name(ProbeTseng()), Name(c.answer));
        EXPECT_TRUE(
            SameSequence(v.Record().PortSequence(), TsengSequence(c.colour, c.a, c.b, c.p_q)));
        for (const pcsim::Event& e : v.Record().Events())
            EXPECT_TRUE(e.interrupts_enabled) << "the probe runs with interrupts enabled";
    }
}

// Registers that answer in ways no simulated chip does, hooked into a plain VGA: attribute
// register 16h and CRTC register 33h as the test describes them.
struct OddTseng {
    const char* what;
    uint8_t atc_change;   // XORed onto each value written to attribute register 16h
    uint8_t crtc_change;  // XORed onto each value written to CRTC register 33h
    ProbeAnswer answer;
};

TEST(ProbeTseng, ComparesRegister16WholeAndRegister33ByItsLowNibble) {
    const OddTseng cases[] = {
        {"16h differs in bit 0 only: changed; 33h holds the change", 0x11, 0x00, ProbeAnswer::MINE},
        {"both hold what is written", 0x00, 0x00, ProbeAnswer::MINE},
        {"33h changes its upper nibble only: the low four bits decide", 0x00, 0xFF,
         ProbeAnswer::NOT_MINE},
        {"16h holds nothing new: 33h is not tried", 0x10, 0x00, ProbeAnswer::NOT_MINE},
    };
    for (const OddTseng& c : cases) {
        SCOPED_TRACE(c.what);
        ViewerOnMachine v(Config(DisplayKind::VGA));
        uint8_t atc = 0x42, crtc = 0x42;
        Vga(v).Attributes().Extend({[&](uint8_t index) -> std::optional<uint8_t> {
                                        return index == 0x16 ? std::optional<uint8_t>(atc)
                                                             : std::nullopt;
                                    },
                                    [&](uint8_t index, uint8_t value) {
                                        if (index != 0x16) return false;
                                        atc = static_cast<uint8_t>(value ^ c.atc_change);
                                        return true;
                                    }});
        Vga(v).CrtController().Extend({[&](uint8_t index) -> std::optional<uint8_t> {
                                           return index == 0x33 ? std::optional<uint8_t>(crtc)
                                                                : std::nullopt;
                                       },
                                       [&](uint8_t index, uint8_t value) {
                                           if (index != 0x33) return false;
                                           crtc = static_cast<uint8_t>(value ^ c.crtc_change);
                                           return true;
                                       }});
        EXPECT_EQ(Name(ProbeTseng()), Name(c.answer));
        size_t crtc_accesses = 0;
        for (const pcsim::Event& e : v.Record().Events())
            if (e.port == 0x3D4 || e.port == 0x3D5) ++crtc_accesses;
        EXPECT_EQ(crtc_accesses > 0, c.atc_change != 0x10) << "33h tried only after 16h changed";
    }
}

// --- The other probes --------------------------------------------------------------------

// A signature counts only at its own offset in the video BIOS ROM.
TEST(ProbeSignatures, AreFoundAtTheirOffsetOnly) {
    struct Case {
        const char* text;
        uint16_t offset;
        ProbeAnswer (*probe)();
        ProbeAnswer answer;
    } cases[] = {
        {"VGA=", 0x7D, ProbeParadise, ProbeAnswer::MINE},
        {"VGA=", 0x7C, ProbeParadise, ProbeAnswer::NOT_MINE},
        {"VGA=", 0x7E, ProbeParadise, ProbeAnswer::NOT_MINE},
        {"VGA-", 0x7D, ProbeParadise, ProbeAnswer::NOT_MINE},  // the last byte compared too
        {"vga=", 0x7D, ProbeParadise, ProbeAnswer::NOT_MINE},  // no case folding
        {"761295520", 0x31, ProbeAti, ProbeAnswer::MINE},
        {"761295520", 0x30, ProbeAti, ProbeAnswer::NOT_MINE},
        {"761295520", 0x32, ProbeAti, ProbeAnswer::NOT_MINE},
        {"761295521", 0x31, ProbeAti, ProbeAnswer::NOT_MINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.offset));
        ViewerOnMachine v(Config(DisplayKind::VGA));
        v.Machine().WriteRom(VIDEO_ROM + c.offset, c.text, std::strlen(c.text));
        EXPECT_EQ(Name(c.probe()), Name(c.answer));
    }
}

// The first probe that recognises its chip decides: an ATI ROM that also carries the Paradise
// signature is taken for a Paradise.
TEST(DetectSuperVga, BothSignaturesGiveParadise) {
    ViewerOnMachine v(Config(DisplayKind::ATI));
    EXPECT_EQ(DetectSuperVga(), DISPLAY_ATI);
    v.Machine().WriteRom(VIDEO_ROM + 0x7D, "VGA=", 4);
    EXPECT_EQ(DetectSuperVga(), DISPLAY_PARADISE);
}

TEST(ProbeTrident, TellsTheVersionsApart) {
    struct Case {
        uint8_t version;
        ProbeAnswer answer;
    } cases[] = {
        {0x02, ProbeAnswer::ONLY_VGA}, {0x03, ProbeAnswer::MINE},     {0x04, ProbeAnswer::MINE},
        {0x13, ProbeAnswer::MINE},     {0x23, ProbeAnswer::MINE},     {0x83, ProbeAnswer::MINE},
        {0x93, ProbeAnswer::MINE},     {0x33, ProbeAnswer::NOT_MINE}, {0x05, ProbeAnswer::NOT_MINE},
        {0x01, ProbeAnswer::NOT_MINE}, {0xFF, ProbeAnswer::NOT_MINE},
    };
    for (const Case& c : cases) {
        pcsim::MachineConfig config = Config(DisplayKind::TRIDENT);
        config.trident_version = c.version;
        ViewerOnMachine v(config);
        EXPECT_EQ(Name(ProbeTrident()), Name(c.answer)) << "version " << int{c.version};
        EXPECT_EQ(v.Record().PortSequence(),
                  (std::vector<std::string>{"out 3C4 0B", "delay", "in 3C5 " + Hex(c.version)}));
    }
    ViewerOnMachine vga(Config(DisplayKind::VGA));
    EXPECT_EQ(Name(ProbeTrident()), Name(ProbeAnswer::NOT_MINE)) << "nothing at index 0Bh";
}

// Port 0x3DE of an Oak reads back the index under its identification bits; a plain latch gives
// back only what was written.
TEST(ProbeOak, WantsTheIdentificationBits) {
    struct Case {
        const char* what;
        uint8_t id_bits;
        ProbeAnswer answer;
    } cases[] = {
        {"5Ah", 0x40, ProbeAnswer::MINE},
        {"7Ah", 0x60, ProbeAnswer::MINE},
        {"a plain latch: 1Ah", 0x00, ProbeAnswer::NOT_MINE},
        {"DAh", 0xC0, ProbeAnswer::NOT_MINE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ViewerOnMachine v(Config(DisplayKind::VGA));
        struct Latch : pcsim::vga::VgaAdapter {
            Latch(pcsim::Machine& machine, uint8_t id)
                : VgaAdapter(machine, pcsim::vga::Family::VGA, nullptr, std::nullopt), id_(id) {}
            std::optional<uint8_t> In(uint16_t port) override {
                if (port == 0x3DE) return static_cast<uint8_t>(id_ | latched_);
                return VgaAdapter::In(port);
            }
            bool Out(uint16_t port, uint8_t value) override {
                if (port != 0x3DE) return VgaAdapter::Out(port, value);
                latched_ = value & 0x1F;
                return true;
            }
            uint8_t id_;
            uint8_t latched_ = 0;
        };
        v.Machine().InstallAdapter(std::make_unique<Latch>(v.Machine(), c.id_bits));
        EXPECT_EQ(Name(ProbeOak()), Name(c.answer));
        std::vector<std::string> ports = v.Record().PortSequence();
        ASSERT_EQ(ports.size(), 3u);
        EXPECT_EQ(ports[0], "out 3DE 1A");
        EXPECT_EQ(ports[1], "delay");
        EXPECT_EQ(ports[2].substr(0, 7), "in 3DE ") << "the index port itself is read";
    }
    ViewerOnMachine oak(Config(DisplayKind::OAK));
    EXPECT_EQ(Name(ProbeOak()), Name(ProbeAnswer::MINE)) << "the simulated Oak";
}

// --- VESA ----------------------------------------------------------------------------------

// Where the BIOS's 4F00h says the mode list is: in the ROM of the simulated VESA BIOS.
pc::FarPtr ModeList() {
    uint8_t info[256] = {};
    EXPECT_EQ(pc::VbeControllerInfo(info), 0x004F);
    return {static_cast<uint16_t>(info[0x0E] | info[0x0F] << 8),
            static_cast<uint16_t>(info[0x10] | info[0x11] << 8)};
}

TEST(ProbeVesa, ReadsTheModeListToItsEndMarker) {
    struct Case {
        std::vector<uint16_t> modes;
        uint16_t status;
        ProbeAnswer answer;
        const char* what;
    } cases[] = {
        {{0x100, 0x101}, 0x004F, ProbeAnswer::MINE, "101h listed"},
        {{0x101}, 0x004F, ProbeAnswer::MINE, "101h first"},
        {{0x100, 0x103}, 0x004F, ProbeAnswer::NOT_MINE, "no 101h"},
        {{}, 0x004F, ProbeAnswer::NOT_MINE, "an empty list"},
        {{0x100, 0xFFFF, 0x101}, 0x004F, ProbeAnswer::NOT_MINE, "101h past the end marker"},
        {{0x100, 0x101}, 0x014F, ProbeAnswer::NOT_MINE, "4F00h failed"},
        {{0x100, 0x101}, 0x0000, ProbeAnswer::NOT_MINE, "no VESA BIOS answer"},
    };
    for (const Case& c : cases) {
        pcsim::MachineConfig config = Config(DisplayKind::VGA);
        config.vesa = pcsim::VesaConfig{};
        config.vesa->modes = c.modes;
        config.vesa->status = c.status;
        ViewerOnMachine v(config);
        // A failing call may leave the buffer as it was: here a block whose mode list, in
        // conventional memory, holds 101h. Only AX = 004Fh lets the probe read it.
        constexpr uint16_t LIST_SEGMENT = 0x5000;
        const uint8_t list[] = {0x01, 0x01, 0xFF, 0xFF};
        for (size_t i = 0; i < sizeof list; ++i)
            v.Machine().Write(pcsim::Machine::Physical(LIST_SEGMENT, 0) + i, list[i]);
        uint8_t* left = Scratch().vbe_controller_info;
        std::memcpy(left, "VESA", 4);
        left[0x0E] = left[0x0F] = 0;
        left[0x10] = LIST_SEGMENT & 0xFF;
        left[0x11] = LIST_SEGMENT >> 8;
        EXPECT_EQ(Name(ProbeVesa()), Name(c.answer)) << c.what;
        EXPECT_EQ(v.Record().CountPortAccesses(), 0u) << c.what << ": the VESA probe is no port";
    }
}

// A list without its end marker is read up to the last whole word of its segment: 101h there
// still counts, and without it the walk ends.
TEST(ProbeVesa, ListWithoutEndMarkerEndsAtItsSegmentsEnd) {
    for (bool last_is_101 : {false, true}) {
        pcsim::MachineConfig config = Config(DisplayKind::VGA);
        config.vesa = pcsim::VesaConfig{};
        ViewerOnMachine v(config);
        const pc::FarPtr list = ModeList();
        std::vector<uint8_t> words(0x10000 - list.offset, 0x00);  // mode 0000h over and over
        if (last_is_101) {
            words[words.size() - 2] = 0x01;
            words[words.size() - 1] = 0x01;
        }
        v.Machine().WriteRom(pcsim::Machine::Physical(list.segment, list.offset), words.data(),
                             words.size());
        EXPECT_EQ(Name(ProbeVesa()), Name(last_is_101 ? ProbeAnswer::MINE : ProbeAnswer::NOT_MINE));
    }
}

}  // namespace
