// Key scripts for run and dosbox alike: "enter", "a@1.5", "f1@0.2,esc@3".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pcsim/keyboard.hpp"

namespace picexe {

// One key of a script: what the BIOS reports for it, the X key name that presses it in DOSBox,
// and when, in seconds after the program starts.
struct ScriptedKey {
    uint8_t character = 0;
    uint8_t scan = 0;
    std::string x_name;
    double at_seconds = 0;
};

// A comma-separated list of keys, each a name or a single character, optionally followed by
// "@" and the second at which it is pressed (default 0), in the order of their times. Throws
// UsageError on a bad entry, before anything runs.
std::vector<ScriptedKey> ParseKeys(const std::string& script);
std::vector<pcsim::Key> SimulatedKeys(const std::vector<ScriptedKey>& keys);
std::string KeyNames();

}  // namespace picexe
