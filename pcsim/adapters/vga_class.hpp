// The EGA, the VGA and the super VGA chips built on it, with their video BIOS.
#pragma once

#include <memory>

#include "pcsim/adapter.hpp"
#include "pcsim/config.hpp"

namespace pcsim {

std::unique_ptr<Adapter> MakeVgaClass(Machine& machine, const MachineConfig& config);

}  // namespace pcsim
