// Puts a DOS executable into the simulated memory as DOS would, with its program segment prefix.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "pcsim/machine.hpp"

namespace pcsim {

constexpr uint16_t PSP_SEGMENT = 0x0800;  // where this DOS puts the program
constexpr size_t MAX_TAIL_LENGTH = 126;

struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where DOS put a program, and the stack segment it starts it with.
struct LoadedProgram {
    uint16_t psp_segment = 0;
    uint16_t load_segment = 0;   // the load image's first paragraph: CS at the entry
    uint16_t stack_segment = 0;  // the MZ header's, relative to the load image
};

// Loads the MZ executable's load image at the paragraph after the PSP and builds the PSP with
// the command tail. Sets the machine's psp_segment.
LoadedProgram LoadProgram(Machine& machine, std::span<const uint8_t> file, const std::string& tail);

}  // namespace pcsim
