// make's conversion without files: the studio makes the same bytes that make writes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace picexe {

// A fixed palette's file, as the user gave it.
struct PaletteFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct MadeInMemory {
    std::string name;           // the file make would write: the input's DOS 8.3 name
    std::vector<uint8_t> file;  // the picture executable
    std::string said;           // what make prints, with --report
    std::string target;         // the target it was made for (auto's choice when auto)
    int width = 0, height = 0, bits = 0;
};

// Makes image (named input) as `picexe make input ARGUMENTS` would. ARGUMENTS are make's
// options, parsed by make's own parser; an image, -o, --test-card and --palette FILE are
// refused (UsageError), for a fixed palette comes as the bytes of its file. Throws ToolError
// with make's message when make would fail.
MadeInMemory MakeInMemory(std::span<const uint8_t> image, const std::string& input,
                          const std::vector<std::string>& arguments,
                          const std::optional<PaletteFile>& palette);

}  // namespace picexe
