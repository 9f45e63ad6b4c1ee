// Hexadecimal figures for messages, written the way offsets appear in the layout tables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace format {

inline std::string Hex(uint64_t value, int digits = 4) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

}  // namespace format
