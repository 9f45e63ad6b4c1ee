// Builds the adapter that a machine's configuration names.
#include "pcsim/adapters/cga.hpp"
#include "pcsim/adapters/monochrome.hpp"
#include "pcsim/adapters/vga_class.hpp"
#include "pcsim/machine.hpp"

namespace pcsim {

// The adapter keeps a reference to the machine, which must outlive it. A display kind without a
// case of its own goes to MakeVgaClass with the whole configuration, so a new kind outside that
// class needs one.
std::unique_ptr<Adapter> MakeAdapter(Machine& machine, const MachineConfig& config) {
    switch (config.display) {
        case DisplayKind::CGA:
            return std::make_unique<Cga>(machine);
        case DisplayKind::MDA:
            return std::make_unique<Monochrome>(machine, false);
        case DisplayKind::HERCULES:
            return std::make_unique<Monochrome>(machine, true);
        default:
            return MakeVgaClass(machine, config);
    }
}

}  // namespace pcsim
