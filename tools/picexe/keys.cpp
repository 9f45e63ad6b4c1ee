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

struct NamedKey {
    const char* name;
    uint8_t character;
    uint8_t scan;
    const char* x_name;
};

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

// X key names of the printable characters that are not letters or digits, which name
// themselves.
struct CharacterName {
    char character;
    const char* x_name;
};

constexpr CharacterName X_CHARACTER_NAMES[] = {
    {' ', "space"},      {'!', "exclam"},       {'"', "quotedbl"},    {'#', "numbersign"},
    {'$', "dollar"},     {'%', "percent"},      {'&', "ampersand"},   {'\'', "apostrophe"},
    {'(', "parenleft"},  {')', "parenright"},   {'*', "asterisk"},    {'+', "plus"},
    {',', "comma"},      {'-', "minus"},        {'.', "period"},      {'/', "slash"},
    {':', "colon"},      {';', "semicolon"},    {'<', "less"},        {'=', "equal"},
    {'>', "greater"},    {'?', "question"},     {'@', "at"},          {'[', "bracketleft"},
    {'\\', "backslash"}, {']', "bracketright"}, {'^', "asciicircum"}, {'_', "underscore"},
    {'`', "grave"},      {'{', "braceleft"},    {'|', "bar"},         {'}', "braceright"},
    {'~', "asciitilde"},
};

// Scan codes of the main keyboard for the printable characters, by unshifted key.
uint8_t ScanOf(char c) {
    static const char* ROWS[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
    static const uint8_t FIRST[] = {0x02, 0x10, 0x1E, 0x2C};
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int r = 0; r < 4; ++r) {
        const char* at = std::strchr(ROWS[r], lower);
        if (at && lower) return static_cast<uint8_t>(FIRST[r] + (at - ROWS[r]));
    }
    return lower == ' ' ? 0x39 : 0;
}

std::string XNameOf(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return std::string(1, c);
    for (const CharacterName& n : X_CHARACTER_NAMES)
        if (n.character == c) return n.x_name;
    return {};
}

ScriptedKey ParseOne(const std::string& entry) {
    std::string name = entry;
    ScriptedKey key;
    if (auto at = entry.rfind('@'); at != std::string::npos && at > 0) {
        name = entry.substr(0, at);
        std::string when = entry.substr(at + 1);
        char* end = nullptr;
        key.at_seconds = std::strtod(when.c_str(), &end);
        if (when.empty() || *end || !std::isfinite(key.at_seconds) || key.at_seconds < 0 ||
            key.at_seconds > MAX_SECONDS)
            throw UsageError("--keys: '" + entry + "': the time after @ must be seconds from 0");
    }
    if (name.size() == 1 && std::isprint(static_cast<unsigned char>(name[0]))) {
        key.character = static_cast<uint8_t>(name[0]);
        key.scan = ScanOf(name[0]);
        key.x_name = XNameOf(name[0]);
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
    if (keys.empty() || script.back() == ',')
        throw UsageError("--keys: empty entry in '" + script + "'");
    std::stable_sort(keys.begin(), keys.end(), [](const ScriptedKey& a, const ScriptedKey& b) {
        return a.at_seconds < b.at_seconds;
    });
    return keys;
}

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
