// Runs a program on a simulated machine from load to terminate.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pcsim/machine.hpp"

namespace pcsim {

struct RunResult {
    std::string output;                  // what the program wrote through DOS
    std::optional<uint8_t> exit_status;  // set when it terminated through DOS
    std::string stuck;                   // why it could not go on, when it did not terminate
};

// Loads the file with the command tail and calls entry, the host build of the program, with
// the machine current. viewer_end is the image offset just past that program's code and data.
// A LoadError propagates: nothing ran.
RunResult RunProgram(Machine& machine, std::span<const uint8_t> file, const std::string& tail,
                     void (*entry)(), uint16_t viewer_end);

}  // namespace pcsim
