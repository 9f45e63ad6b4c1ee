// Builds the EGA, the VGA, or a super VGA chip on a VGA, with the VESA BIOS when configured.
#include "pcsim/adapters/vga_class.hpp"

#include "pcsim/adapters/vga/ati.hpp"
#include "pcsim/adapters/vga/et3000.hpp"
#include "pcsim/adapters/vga/oak.hpp"
#include "pcsim/adapters/vga/paradise.hpp"
#include "pcsim/adapters/vga/trident.hpp"
#include "pcsim/adapters/vga/tseng.hpp"
#include "pcsim/adapters/vga/vga_adapter.hpp"
#include "pcsim/machine.hpp"

namespace pcsim {

namespace {

std::unique_ptr<vga::SuperVgaChip> MakeChip(const MachineConfig& config) {
    switch (config.display) {
        case DisplayKind::PARADISE:
            return std::make_unique<vga::Paradise>();
        case DisplayKind::ATI:
            return std::make_unique<vga::Ati>();
        case DisplayKind::TRIDENT:
            return std::make_unique<vga::Trident>(config.trident_version);
        case DisplayKind::TSENG:
            return std::make_unique<vga::Tseng>();
        case DisplayKind::OAK:
            return std::make_unique<vga::Oak>();
        case DisplayKind::TSENG_ET3000:
            return std::make_unique<vga::Et3000>();
        default:
            return nullptr;
    }
}

}  // namespace

std::unique_ptr<Adapter> MakeVgaClass(Machine& machine, const MachineConfig& config) {
    // The VESA BIOS is a VGA-class extension; an EGA has none.
    if (config.display == DisplayKind::EGA)
        return std::make_unique<vga::VgaAdapter>(machine, vga::Family::EGA, nullptr, std::nullopt);
    return std::make_unique<vga::VgaAdapter>(machine, vga::Family::VGA, MakeChip(config),
                                             config.vesa);
}

}  // namespace pcsim
