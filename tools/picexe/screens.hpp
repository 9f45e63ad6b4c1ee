// The screens of the simulated PC's display kinds, as `sheet` and the studio show them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pcsim/image.hpp"

namespace picexe {

// A simulated display kind as the sheet shows it: its --display name, its label and the
// switch that forces it (empty for the MDA, which has no graphics).
struct SheetDisplay {
    std::string name;
    std::string label;
    std::string forced;
};
// In the order of the sheet.
std::vector<SheetDisplay> SheetDisplays();

struct Shown {
    std::optional<pcsim::Image> screen;  // as the viewer waits, when it drew the picture
    std::string said;                    // the first line the viewer wrote
};

// Runs file (named name in errors) on the display with the command tail; throws ToolError when
// the file cannot run at all. like_dosbox adds DOSBox's difference from the real cards.
Shown RunOn(std::span<const uint8_t> file, const std::string& display, const std::string& tail,
            const std::string& name, bool like_dosbox = false);

}  // namespace picexe
