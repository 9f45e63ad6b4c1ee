// Super VGA detection: the probes of the display records, run in the records' order until one
// recognises its chip.
#include "detect/super_vga.hpp"

#include "modes/displays.hpp"
#include "modes/vbe_mode_info.hpp"
#include "platform/ports.hpp"
#include "state.hpp"

namespace {

using pc::Port;
using pc::PortAt;

constexpr uint16_t PARADISE_SIGNATURE_OFFSET = 0x007D;
constexpr uint16_t ATI_SIGNATURE_OFFSET = 0x0031;

// The controller information's far pointer to the list of mode numbers.
constexpr uint16_t VIDEO_MODE_PTR = 0x0E;  // offset, then segment
constexpr uint16_t MODE_LIST_END = 0xFFFF;
// The last offset at which a whole word fits in the segment: a list without its end marker is
// read up to here and no further.
constexpr uint32_t LAST_WORD_OFFSET = 0xFFFE;

// Sequencer register 0x0B: 2 is a Trident without the 8900's modes; these are 8900-class chips.
constexpr uint8_t TRIDENT_WITHOUT_MODE = 2;
constexpr uint8_t TRIDENT_VERSIONS[] = {3, 4, 0x23, 0x13, 0x83, 0x93};

// Port 0x3DE reads back its index bits under the chip's identification bits.
constexpr uint8_t OAK_PROBE_INDEX = 0x1A;
constexpr uint8_t OAK_ANSWER_1 = 0x5A;
constexpr uint8_t OAK_ANSWER_2 = 0x7A;

// The Tseng Labs probe tests whether two registers beyond the standard VGA set hold a change:
// bit 4 of attribute register 0x16, then the low nibble of CRT controller register 0x33. Each is
// restored at once. It is two fixed port sequences, tabled access by access.
struct PortAccess {
    uint8_t port;  // the port's low byte; every port here is 0x3xx
    uint8_t kind;
    uint8_t value;  // written, XORed onto the first value kept when FROM_FIRST
};

// Access kinds: a byte read unless WRITE or READ_WORD.
constexpr uint8_t WRITE = 0x01;
constexpr uint8_t READ_WORD = 0x02;
constexpr uint8_t DELAY = 0x04;        // an I/O delay follows
constexpr uint8_t BY_COLOUR = 0x08;    // the monochrome port, 0x20 higher with the colour ports
constexpr uint8_t CHOOSES = 0x10;      // bit 0 of the value read picks the colour ports
constexpr uint8_t KEEP_FIRST = 0x20;   // the value read is the register's first value
constexpr uint8_t KEEP_SECOND = 0x40;  // the value read is its read-back
constexpr uint8_t FROM_FIRST = 0x80;

constexpr uint8_t COLOUR_PORTS_OFFSET = 0x20;

constexpr uint8_t Low(Port port) { return static_cast<uint8_t>(pc::Number(port)); }

// The attribute index keeps the palette address source set, so the screen is not blanked. Every
// read of the status port makes the next write to 0x3C0 an index.
constexpr uint8_t ATC_PROBE_INDEX = ports::ATC_TSENG_MISCELLANEOUS | ports::ATTRIBUTE_KEEP_DISPLAY;
constexpr uint8_t ATC_PROBE_BIT = 0x10;
constexpr uint8_t CRTC_PROBE_INDEX = ports::CRTC_TSENG_EXTENDED_START;
constexpr uint8_t CRTC_PROBE_BITS = 0x0F;

// clang-format off
// The accesses, numbered in order: port, kind, value. Byte data: the
// compiler's 32-byte alignment of larger arrays would only add padding to every picture.
[[gnu::aligned(1)]] constexpr PortAccess ATTRIBUTE_TEST[] = {
    /* 1 */  {Low(ports::MISC_OUTPUT_READ),    CHOOSES,                    0},
    /* 2 */  {Low(ports::HERCULES_CONFIG),     WRITE,                      ports::TSENG_KEY_1},
    /* 3 */  {Low(ports::MODE_CONTROL_MONO),   WRITE | BY_COLOUR,          ports::TSENG_KEY_2},
    /* 4 */  {Low(ports::INPUT_STATUS_MONO),   BY_COLOUR,                  0},
    /* 5 */  {Low(ports::ATTRIBUTE_INDEX),     READ_WORD | DELAY,          0},
    /* 6 */  {Low(ports::ATTRIBUTE_INDEX),     WRITE,                      ATC_PROBE_INDEX},
    /* 7 */  {Low(ports::ATTRIBUTE_DATA_READ), KEEP_FIRST | DELAY,         0},  // A
    /* 8 */  {Low(ports::INPUT_STATUS_MONO),   BY_COLOUR | DELAY,          0},
    /* 9 */  {Low(ports::ATTRIBUTE_INDEX),     WRITE | DELAY,              ATC_PROBE_INDEX},
    /* 10 */ {Low(ports::ATTRIBUTE_INDEX),     WRITE | FROM_FIRST | DELAY, ATC_PROBE_BIT},
    /* 11 */ {Low(ports::INPUT_STATUS_MONO),   BY_COLOUR | DELAY,          0},
    /* 12 */ {Low(ports::ATTRIBUTE_INDEX),     WRITE | DELAY,              ATC_PROBE_INDEX},
    /* 13 */ {Low(ports::ATTRIBUTE_DATA_READ), KEEP_SECOND | DELAY,        0},  // B
    /* 14 */ {Low(ports::INPUT_STATUS_MONO),   BY_COLOUR,                  0},
    /* 15 */ {Low(ports::ATTRIBUTE_INDEX),     WRITE | DELAY,              ATC_PROBE_INDEX},
    /* 16 */ {Low(ports::ATTRIBUTE_INDEX),     WRITE | FROM_FIRST | DELAY, 0},  // A again
};

constexpr PortAccess CRTC_TEST[] = {
    /* 17 */ {Low(ports::MISC_OUTPUT_READ), CHOOSES,                               0},
    /* 18 */ {Low(ports::CRTC_INDEX_MONO), WRITE | BY_COLOUR | DELAY,             CRTC_PROBE_INDEX},
    /* 19 */ {Low(ports::CRTC_DATA_MONO),  BY_COLOUR | KEEP_FIRST | DELAY,        0},  // P
    /* 20 */ {Low(ports::CRTC_DATA_MONO),  WRITE | BY_COLOUR | FROM_FIRST | DELAY, CRTC_PROBE_BITS},
    /* 21 */ {Low(ports::CRTC_DATA_MONO),  BY_COLOUR | KEEP_SECOND,               0},  // Q
    /* 22 */ {Low(ports::CRTC_DATA_MONO),  WRITE | BY_COLOUR | FROM_FIRST,        0},  // P again
};
// clang-format on

// Makes the accesses in order; the bits in which the read-back differs from the first value.
uint8_t RunAccesses(const PortAccess* access, uint8_t count) {
    uint8_t colour = 0, first = 0, second = 0;
    for (; count != 0; --count, ++access) {
        const uint8_t kind = access->kind;
        const Port port =
            PortAt(static_cast<uint16_t>(0x300 + access->port + (kind & BY_COLOUR ? colour : 0)));
        if (kind & WRITE) {
            pc::OutB(port, static_cast<uint8_t>(access->value ^ (kind & FROM_FIRST ? first : 0)));
        } else if (kind & READ_WORD) {
            pc::InW(port);
        } else {
            const uint8_t value = pc::InB(port);
            if (kind & CHOOSES) colour = value & ports::MISC_COLOUR_PORTS ? COLOUR_PORTS_OFFSET : 0;
            if (kind & KEEP_FIRST) first = value;
            if (kind & KEEP_SECOND) second = value;
        }
        if (kind & DELAY) pc::IoDelay();
    }
    return static_cast<uint8_t>(first ^ second);
}

}  // namespace

bool MatchRomSignature(const char* text, pc::FarPtr address, uint8_t count) {
    for (uint8_t i = 0; i < count; ++i)
        if (pc::PeekB(address.segment, static_cast<uint16_t>(address.offset + i)) !=
            static_cast<uint8_t>(text[i]))
            return false;
    return true;
}

ProbeAnswer ProbeVesa() {
    uint8_t* info = Scratch().vbe_controller_info;
    if (pc::VbeControllerInfo(info) != vbe::SUCCESS) return ProbeAnswer::NOT_MINE;
    const uint16_t segment =
        static_cast<uint16_t>(info[VIDEO_MODE_PTR + 2] | info[VIDEO_MODE_PTR + 3] << 8);
    for (uint32_t at = static_cast<uint16_t>(info[VIDEO_MODE_PTR] | info[VIDEO_MODE_PTR + 1] << 8);
         at <= LAST_WORD_OFFSET; at += 2) {
        const uint16_t mode = pc::PeekW(segment, static_cast<uint16_t>(at));
        if (mode == vbe::MODE_640_480_256) return ProbeAnswer::MINE;
        if (mode == MODE_LIST_END) break;
    }
    return ProbeAnswer::NOT_MINE;
}

ProbeAnswer ProbeParadise() {
    return MatchRomSignature("VGA=", {PARADISE_SIGNATURE_OFFSET, picture::VIDEO_BIOS_SEGMENT}, 4)
               ? ProbeAnswer::MINE
               : ProbeAnswer::NOT_MINE;
}

ProbeAnswer ProbeAti() {
    return MatchRomSignature("761295520", {ATI_SIGNATURE_OFFSET, picture::VIDEO_BIOS_SEGMENT}, 9)
               ? ProbeAnswer::MINE
               : ProbeAnswer::NOT_MINE;
}

ProbeAnswer ProbeTrident() {
    const uint8_t version =
        ports::ReadIndexedAfterDelay(ports::SEQUENCER_INDEX, ports::SEQ_TRIDENT_VERSION);
    if (version == TRIDENT_WITHOUT_MODE) return ProbeAnswer::ONLY_VGA;
    for (uint8_t known : TRIDENT_VERSIONS)
        if (version == known) return ProbeAnswer::MINE;
    return ProbeAnswer::NOT_MINE;
}

ProbeAnswer ProbeOak() {
    pc::OutB(ports::OAK_INDEX, OAK_PROBE_INDEX);
    pc::IoDelay();
    const uint8_t answer = pc::InB(ports::OAK_INDEX);
    return answer == OAK_ANSWER_1 || answer == OAK_ANSWER_2 ? ProbeAnswer::MINE
                                                            : ProbeAnswer::NOT_MINE;
}

ProbeAnswer ProbeTseng() {
    if (RunAccesses(ATTRIBUTE_TEST, sizeof ATTRIBUTE_TEST / sizeof ATTRIBUTE_TEST[0]) == 0)
        return ProbeAnswer::NOT_MINE;
    return RunAccesses(CRTC_TEST, sizeof CRTC_TEST / sizeof CRTC_TEST[0]) & CRTC_PROBE_BITS
               ? ProbeAnswer::MINE
               : ProbeAnswer::NOT_MINE;
}

DisplayCode DetectSuperVga() {
    for (const DisplayRecord& display : DISPLAYS) {
        if (!display.probe) continue;
        const ProbeAnswer answer = display.probe();
        if (answer == ProbeAnswer::MINE) return display.code;
        if (answer == ProbeAnswer::ONLY_VGA) break;
    }
    return DISPLAY_VGA;
}
