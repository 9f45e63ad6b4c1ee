// Key scripts for the simulated keyboard: "enter", "a@1.5", "f1@0.2,esc@3".
#pragma once

#include <string>
#include <vector>

#include "pcsim/keyboard.hpp"

namespace picexe {

// A comma-separated list of keys, each a name or a single character, optionally followed by
// "@" and the second at which it is pressed (default 0). Throws ToolError on a bad entry.
std::vector<pcsim::Key> ParseKeys(const std::string& script);
std::string KeyNames();

}  // namespace picexe
