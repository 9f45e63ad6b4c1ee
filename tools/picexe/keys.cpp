// Key names with their BIOS character and scan codes and their X key names.
#include "keys.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>

#include "files.hpp"

namespace picexe {

namespace {

// Keeps a script within a simulated day.
constexpr double MAX_SECONDS = 86400;

// The function and arrow keys have character 0, so the scan code alone tells them apart.
struct NamedKey {
    const char* name;
    uint8_t character;
    uint8_t scan;
    const char* x_name;
};

// Names must be in lower case here, because ParseOne lowers what the user typed before comparing.
// KeyNames lists them in this order.
constexpr NamedKey NAMED_KEYS[] = {
    {"enter", 0x0D, 0x1C, "Return"},
    {"esc", 0x1B, 0x01, "Escape"},
    {"space", 0x20, 0x39, "space"},
    {"tab", 0x09, 0x0F, "Tab"},
    {"backspace", 0x08, 0x0E, "BackSpace"},
    {"f1", 0, 0x3B, "F1"},
    {"f2", 0, 0x3C, "F2"},
    {"f3", 0, 0x3D, "F3"},
    {"f4", 0, 0x3E, "F4"},
    {"f5", 0, 0x3F, "F5"},
    {"f6", 0, 0x40, "F6"},
    {"f7", 0, 0x41, "F7"},
    {"f8", 0, 0x42, "F8"},
    {"f9", 0, 0x43, "F9"},
    {"f10", 0, 0x44, "F10"},
    {"up", 0, 0x48, "Up"},
    {"down", 0, 0x50, "Down"},
    {"left", 0, 0x4B, "Left"},
    {"right", 0, 0x4D, "Right"},
};

// The US keyboard's character keys, row by row: each row's keys have consecutive scan codes,
// and a shifted character is typed with Shift and the key of its plain one.
struct KeyRow {
    // Both strings must have the same length and order: one index means one physical key in
    // either.
    const char* plain;
    const char* shifted;
    uint8_t first_scan;
};

// The scan code is first_scan plus the index: 'e' is at index 2 of the second row, so 0x10 + 2 =
// 0x12.
constexpr KeyRow KEY_ROWS[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
};
constexpr uint8_t SPACE_SCAN = 0x39;

// X key names of the plain characters that are not letters or digits, which name themselves.
struct CharacterName {
    char character;
    const char* x_name;
};

constexpr CharacterName X_PUNCTUATION_NAMES[] = {
    {'-', "minus"},     {'=', "equal"},       {'[', "bracketleft"}, {']', "bracketright"},
    {';', "semicolon"}, {'\'', "apostrophe"}, {'`', "grave"},       {'\\', "backslash"},
    {',', "comma"},     {'.', "period"},      {'/', "slash"},
};

// Expects the plain character of a key, never the shifted one. A letter or digit is not in the
// table and is returned as it is.
std::string XNameOfPlain(char c) {
    for (const CharacterName& n : X_PUNCTUATION_NAMES)
        if (n.character == c) return n.x_name;
    return std::string(1, c);
}

// The scan code and X key name (with "shift+" where Shift is held) of a printable character.
void TypeCharacter(char c, ScriptedKey& key) {
    // The character is the one typed, Shift included; only the scan code and X name go back to the
    // key.
    key.character = static_cast<uint8_t>(c);
    if (c == ' ') {
        key.scan = SPACE_SCAN;
        key.x_name = "space";
        return;
    }
    for (const KeyRow& row : KEY_ROWS) {
        for (const char* keys : {row.plain, row.shifted}) {
            // For '%', index 4 of the first shifted row, the scan code is 0x02 + 4 = 0x06, the
            // plain character is '5' and the X name becomes "shift+5". The comparison with
            // row.shifted is between pointers, to tell which of the two strings matched. strchr
            // would also find the terminating zero, but ParseOne passes printable characters only.
            if (const char* at = std::strchr(keys, c)) {
                const char plain = row.plain[at - keys];
                key.scan = static_cast<uint8_t>(row.first_scan + (at - keys));
                key.x_name = (keys == row.shifted ? "shift+" : "") + XNameOfPlain(plain);
                return;
            }
        }
    }
}

ScriptedKey ParseOne(const std::string& entry) {
    std::string name = entry;
    ScriptedKey key;
    // The last '@' starts the time, and one at the very start is the key itself: "@" is that
    // character at 0 seconds, and "@@2" is the same key at 2 seconds.
    if (auto at = entry.rfind('@'); at != std::string::npos && at > 0) {
        name = entry.substr(0, at);
        std::string when = entry.substr(at + 1);
        char* end = nullptr;
        key.at_seconds = std::strtod(when.c_str(), &end);
        // An empty time needs its own test, as strtod then stops at the terminator just as it does
        // after a good number. A remaining character means trailing text, and isfinite refuses the
        // "inf" and "nan" that strtod accepts.
        if (when.empty() || *end || !std::isfinite(key.at_seconds) || key.at_seconds < 0 ||
            key.at_seconds > MAX_SECONDS)
            throw UsageError("--keys: '" + entry + "': the time after @ must be seconds from 0");
    }
    // Single characters keep their case, since 'A' needs Shift and 'a' does not; the longer names
    // below are matched in any case.
    if (name.size() == 1 && std::isprint(static_cast<unsigned char>(name[0]))) {
        TypeCharacter(name[0], key);
        return key;
    }
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedKey& k : NAMED_KEYS) {
        if (lower == k.name) {
            key.character = k.character;
            key.scan = k.scan;
            key.x_name = k.x_name;
            return key;
        }
    }
    throw UsageError("--keys: unknown key '" + name + "' (keys: " + KeyNames() +
                     ", or a single character)");
}

}  // namespace

std::vector<ScriptedKey> ParseKeys(const std::string& script) {
    std::vector<ScriptedKey> keys;
    std::stringstream in(script);
    std::string entry;
    while (std::getline(in, entry, ',')) {
        if (entry.empty()) throw UsageError("--keys: empty entry in '" + script + "'");
        keys.push_back(ParseOne(entry));
    }
    // getline gives no last empty entry for "a,", so a trailing comma is looked for here. Testing
    // for no keys first keeps back() from being called on an empty script.
    if (keys.empty() || script.back() == ',')
        throw UsageError("--keys: empty entry in '" + script + "'");
    // Stable, so keys with equal times stay in script order: "a,b" presses a and then b, both at
    // 0.
    std::stable_sort(keys.begin(), keys.end(), [](const ScriptedKey& a, const ScriptedKey& b) {
        return a.at_seconds < b.at_seconds;
    });
    return keys;
}

// Turns seconds into whole billionths, so 1.5 becomes 1500000000. ParseKeys has kept the times
// between 0 and a day, so the product fits and is never negative.
std::vector<pcsim::Key> SimulatedKeys(const std::vector<ScriptedKey>& keys) {
    std::vector<pcsim::Key> simulated;
    for (const ScriptedKey& k : keys)
        simulated.push_back(
            {k.character, k.scan, static_cast<uint64_t>(std::llround(k.at_seconds * 1e9))});
    return simulated;
}

std::string KeyNames() {
    std::string names;
    for (const NamedKey& k : NAMED_KEYS) {
        if (!names.empty()) names += ", ";
        names += k.name;
    }
    return names;
}

}  // namespace picexe
