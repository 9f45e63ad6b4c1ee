// Reading and writing whole files. A written file appears complete or not at all.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace picexe {

// The tool's own errors: bad options, unreadable input, unwritable output.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path);
// Writes to a temporary file beside path, then renames it over path.
void WriteWholeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace picexe
