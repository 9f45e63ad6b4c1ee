// Key names and their BIOS character and scan codes.
#include "keys.hpp"

#include <cctype>
#include <cmath>
#include <cstring>
#include <sstream>

#include "files.hpp"

namespace picexe {

namespace {

struct NamedKey {
    const char* name;
    uint8_t character;
    uint8_t scan;
};

constexpr NamedKey NAMED_KEYS[] = {
    {"enter", 0x0D, 0x1C},     {"esc", 0x1B, 0x01}, {"space", 0x20, 0x39}, {"tab", 0x09, 0x0F},
    {"backspace", 0x08, 0x0E}, {"f1", 0, 0x3B},     {"f2", 0, 0x3C},       {"f3", 0, 0x3D},
    {"f4", 0, 0x3E},           {"f5", 0, 0x3F},     {"f6", 0, 0x40},       {"f7", 0, 0x41},
    {"f8", 0, 0x42},           {"f9", 0, 0x43},     {"f10", 0, 0x44},      {"up", 0, 0x48},
    {"down", 0, 0x50},         {"left", 0, 0x4B},   {"right", 0, 0x4D},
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

pcsim::Key ParseOne(const std::string& entry) {
    std::string name = entry;
    double seconds = 0;
    if (auto at = entry.rfind('@'); at != std::string::npos && at > 0) {
        name = entry.substr(0, at);
        std::string when = entry.substr(at + 1);
        char* end = nullptr;
        seconds = std::strtod(when.c_str(), &end);
        if (when.empty() || *end || !std::isfinite(seconds) || seconds < 0 || seconds > 86400)
            throw ToolError("--keys: '" + entry + "': the time after @ must be seconds from 0");
    }
    pcsim::Key key;
    key.at_ns = static_cast<uint64_t>(std::llround(seconds * 1e9));
    if (name.size() == 1 && std::isprint(static_cast<unsigned char>(name[0]))) {
        key.character = static_cast<uint8_t>(name[0]);
        key.scan = ScanOf(name[0]);
        return key;
    }
    std::string lower;
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedKey& k : NAMED_KEYS) {
        if (lower == k.name) {
            key.character = k.character;
            key.scan = k.scan;
            return key;
        }
    }
    throw ToolError("--keys: unknown key '" + name + "' (keys: " + KeyNames() +
                    ", or a single character)");
}

}  // namespace

std::vector<pcsim::Key> ParseKeys(const std::string& script) {
    std::vector<pcsim::Key> keys;
    std::stringstream in(script);
    std::string entry;
    while (std::getline(in, entry, ',')) {
        if (entry.empty()) throw ToolError("--keys: empty entry in '" + script + "'");
        keys.push_back(ParseOne(entry));
    }
    return keys;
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
