// The command-line switches: a scan of the tail in four-character windows.
#include "control/command_line.hpp"

#include "control/texts.hpp"
#include "picture/header.hpp"
#include "platform/pc.hpp"
#include "state.hpp"

namespace {

constexpr uint16_t TAIL_LENGTH_OFFSET = 0x80;
constexpr uint16_t TAIL_TEXT_OFFSET = 0x81;
constexpr uint8_t CARRIAGE_RETURN = 0x0D;

enum class Action : uint8_t { DISPLAY, SUPER_VGA, VERSION, STAY_IN_GRAPHICS, WAIT, KEY, FADE };

struct Switch {
    char name[4];
    uint8_t length;
    Action action;
    DisplayCode display;
};

// In the order of the stored switch text; at most one entry can match a window.
constexpr Switch SWITCHES[] = {
    {{'/', 'C', 'G', 'A'}, 4, Action::DISPLAY, DISPLAY_CGA},
    {{'/', 'E', 'G', 'A'}, 4, Action::DISPLAY, DISPLAY_EGA},
    {{'/', 'V', 'G', 'A'}, 4, Action::DISPLAY, DISPLAY_VGA},
    {{'/', 'H', 'E', 'R'}, 4, Action::DISPLAY, DISPLAY_HERCULES},
    {{'/', 'V', 'E', 'R'}, 4, Action::VERSION, DISPLAY_NONE},
    {{'/', 'D', 'I', 'S'}, 4, Action::STAY_IN_GRAPHICS, DISPLAY_NONE},
    {{'/', 'P', 'A', 'R'}, 4, Action::SUPER_VGA, DISPLAY_PARADISE},
    {{'/', 'A', 'T', 'I'}, 4, Action::SUPER_VGA, DISPLAY_ATI},
    {{'/', 'T', 'N', 'G'}, 4, Action::SUPER_VGA, DISPLAY_TSENG},
    {{'/', 'T', 'R', 'I'}, 4, Action::SUPER_VGA, DISPLAY_TRIDENT},
    {{'/', 'O', 'A', 'K'}, 4, Action::SUPER_VGA, DISPLAY_OAK},
    {{'/', 'V', 'S', 'A'}, 4, Action::SUPER_VGA, DISPLAY_VESA},
    {{'/', 'W'}, 2, Action::WAIT, DISPLAY_NONE},
    {{'/', 'K', 'E', 'Y'}, 4, Action::KEY, DISPLAY_NONE},
    {{'/', 'F', 'A', 'D'}, 4, Action::FADE, DISPLAY_NONE},
};

struct Tail {
    pc::Segment psp;
    int16_t length;

    // A position at or past the end reads as the carriage return that ends the tail.
    uint8_t At(int16_t position) const {
        if (position >= length) return CARRIAGE_RETURN;
        return pc::PeekB(psp, static_cast<uint16_t>(TAIL_TEXT_OFFSET + position));
    }
};

uint8_t FoldCase(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 0x20) : c; }

bool Matches(const Switch& entry, const Tail& tail, int16_t window) {
    for (uint8_t i = 0; i < entry.length; ++i) {
        if (FoldCase(tail.At(window + i)) != FoldCase(static_cast<uint8_t>(entry.name[i])))
            return false;
    }
    return true;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

void SetDisplay(DisplayCode code) {
    Viewer().display_code = code;
    Viewer().options.wide_table = IsSuperVga(code) ? FLAG_SET : 0;
}

// "/W" with one or two digits in the window's third and fourth characters.
void SetWait(const Tail& tail, int16_t window) {
    uint8_t first = tail.At(window + 2);
    if (!IsDigit(first)) return;
    int16_t seconds = first - '0';
    uint8_t second = tail.At(window + 3);
    if (IsDigit(second)) seconds = static_cast<int16_t>(seconds * 10 + (second - '0'));
    Viewer().options.wait_seconds = seconds;
}

void Apply(const Switch& entry, const Tail& tail, int16_t window) {
    switch (entry.action) {
        case Action::DISPLAY:
            SetDisplay(entry.display);
            break;
        case Action::SUPER_VGA:
            SetDisplay(picture::Header().bits_per_pixel > 4 ? entry.display : DISPLAY_VGA);
            break;
        case Action::VERSION:
            pc::DosWriteText(VERSION_TEXT);
            pc::DosExit(0);
        case Action::STAY_IN_GRAPHICS:
            Viewer().options.stay_in_graphics = FLAG_SET;
            break;
        case Action::WAIT:
            SetWait(tail, window);
            break;
        case Action::KEY:
            Viewer().options.key_ends_wait = 0xFFFF;
            break;
        case Action::FADE:
            Viewer().options.fade = FLAG_SET;
            break;
    }
}

void MatchWindow(const Tail& tail, int16_t window) {
    if (tail.At(window) == '?') {
        pc::DosWriteText(HELP_TEXT);
        pc::DosWriteText(VERSION_TEXT);
        pc::DosExit(0);
    }
    for (const Switch& entry : SWITCHES) {
        if (Matches(entry, tail, window)) {
            Apply(entry, tail, window);
            return;
        }
    }
}

}  // namespace

void ParseCommandLine() {
    Viewer().display_code = DISPLAY_NONE;
    Tail tail{pc::DosGetPsp(), 0};
    tail.length = pc::PeekB(tail.psp, TAIL_LENGTH_OFFSET);
    int16_t position = 0;
    int16_t remaining = tail.length;
    while (remaining > 0) {
        uint8_t c = tail.At(position);
        if (c == '/' || c == '?') {
            remaining = static_cast<int16_t>(remaining - 4);
            MatchWindow(tail, position);
            position = static_cast<int16_t>(position + 4);
        } else {
            position = static_cast<int16_t>(position + 1);
            remaining = static_cast<int16_t>(remaining - 1);
        }
    }
}
