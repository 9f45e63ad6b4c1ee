// The command-line switches: a scan of the tail in four-character windows.
#include "control/command_line.hpp"

#include "control/texts.hpp"
#include "modes/displays.hpp"
#include "platform/pc.hpp"
#include "state.hpp"

namespace {

constexpr uint16_t TAIL_LENGTH_OFFSET = 0x80;
constexpr uint16_t TAIL_TEXT_OFFSET = 0x81;
constexpr uint8_t CARRIAGE_RETURN = 0x0D;

enum class Action : uint8_t { VERSION, STAY_IN_GRAPHICS, WAIT, KEY, FADE };

struct Switch {
    char name[4];
    uint8_t length;
    Action action;
};

// The switches that are no display; the display switches are in the display records. At most
// one entry of either can match a window, so the order of the search does not matter.
constexpr Switch SWITCHES[] = {
    {{'/', 'V', 'E', 'R'}, 4, Action::VERSION},
    {{'/', 'D', 'I', 'S'}, 4, Action::STAY_IN_GRAPHICS},
    {{'/', 'W'}, 2, Action::WAIT},
    {{'/', 'K', 'E', 'Y'}, 4, Action::KEY},
    {{'/', 'F', 'A', 'D'}, 4, Action::FADE},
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

constexpr uint8_t FoldCase(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 0x20) : c; }

// The four characters a "/" or "?" opens, folded to upper case.
struct Window {
    uint8_t c[4];
};

Window ReadWindow(const Tail& tail, int16_t at) {
    Window window;
    for (uint8_t i = 0; i < 4; ++i) window.c[i] = FoldCase(tail.At(at + i));
    return window;
}

uint32_t Word(const void* four_bytes) {
    uint32_t word;
    __builtin_memcpy(&word, four_bytes, 4);
    return word;
}

// The names are upper case (checked below), so a name of 2 or 4 characters matches a window
// that starts with it in one comparison.
bool Matches(const char* name, uint8_t length, const Window& window) {
    const uint32_t first = 0xFFFFFFFFu >> (8 * (4 - length));
    return ((Word(name) ^ Word(window.c)) & first) == 0;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// "/W" with one or two digits in the window's third and fourth characters.
void SetWait(const Window& window) {
    uint8_t first = window.c[2];
    if (!IsDigit(first)) return;
    int16_t seconds = first - '0';
    uint8_t second = window.c[3];
    if (IsDigit(second)) seconds = static_cast<int16_t>(seconds * 10 + (second - '0'));
    Viewer().options.wait_seconds = seconds;
}

void Apply(const Switch& entry, const Window& window) {
    switch (entry.action) {
        case Action::VERSION:
            pc::DosWriteText(VERSION_TEXT);
            pc::DosExit(0);
        case Action::STAY_IN_GRAPHICS:
            Viewer().options.stay_in_graphics = FLAG_SET;
            break;
        case Action::WAIT:
            SetWait(window);
            break;
        case Action::KEY:
            Viewer().options.key_ends_wait = 0xFFFF;
            break;
        case Action::FADE:
            Viewer().options.fade = FLAG_SET;
            break;
    }
}

void MatchWindow(const Window& window) {
    if (window.c[0] == '?') {
        WriteHelpText();
        pc::DosWriteText(VERSION_TEXT);
        pc::DosExit(0);
    }
    for (const DisplayRecord& display : DISPLAYS) {
        if (Matches(display.switch_name, 4, window)) {
            ChooseDisplay(display);
            return;
        }
    }
    for (const Switch& entry : SWITCHES) {
        if (Matches(entry.name, entry.length, window)) {
            Apply(entry, window);
            return;
        }
    }
}

constexpr bool IsUpperCase(const char* name, uint8_t length) {
    for (uint8_t i = 0; i < length; ++i)
        if (FoldCase(static_cast<uint8_t>(name[i])) != static_cast<uint8_t>(name[i])) return false;
    return true;
}

constexpr bool NamesAreUpperCase() {
    for (const picture::Display& display : picture::DISPLAYS)
        if (!IsUpperCase(display.switch_name, 4)) return false;
    for (const Switch& entry : SWITCHES)
        if ((entry.length != 2 && entry.length != 4) || !IsUpperCase(entry.name, entry.length))
            return false;
    return true;
}
static_assert(NamesAreUpperCase());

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
            MatchWindow(ReadWindow(tail, position));
            position = static_cast<int16_t>(position + 4);
        } else {
            position = static_cast<int16_t>(position + 1);
            remaining = static_cast<int16_t>(remaining - 1);
        }
    }
}
