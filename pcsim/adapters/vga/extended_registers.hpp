// The hook through which a super VGA chip adds registers to a standard unit's index space.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace pcsim::vga {

// A standard unit asks these for an index it does not implement itself. An empty answer to
// a read means no register drives the bus there; false from a write means the write is lost.
struct ExtendedRegisters {
    std::function<std::optional<uint8_t>(uint8_t index)> read;
    std::function<bool(uint8_t index, uint8_t value)> write;

    std::optional<uint8_t> Read(uint8_t index) const { return read ? read(index) : std::nullopt; }
    bool Write(uint8_t index, uint8_t value) const { return write ? write(index, value) : false; }
};

}  // namespace pcsim::vga
