// Machine configurations by display name.
#include "pcsim/config.hpp"

namespace pcsim {

namespace {

// One table pairs display names with their kinds and is searched both ways, from name to
// configuration and from kind to name.
struct Named {
    const char* name;
    DisplayKind kind;
};

constexpr Named DISPLAYS[] = {
    {"cga", DisplayKind::CGA},
    {"mda", DisplayKind::MDA},
    {"hercules", DisplayKind::HERCULES},
    {"ega", DisplayKind::EGA},
    {"vga", DisplayKind::VGA},
    {"paradise", DisplayKind::PARADISE},
    {"ati", DisplayKind::ATI},
    {"trident", DisplayKind::TRIDENT},
    {"tseng", DisplayKind::TSENG},
    {"oak", DisplayKind::OAK},
    {"et3000", DisplayKind::TSENG_ET3000},
};

}  // namespace

std::optional<MachineConfig> ConfigForDisplay(const std::string& name) {
    MachineConfig config;
    // Kept out of the table because it shares the VGA's kind and differs only in carrying a VESA
    // configuration; DisplayName therefore gives "vga" for it.
    if (name == "vesa") {
        config.display = DisplayKind::VGA;
        config.vesa = VesaConfig{};
        return config;
    }
    for (const Named& d : DISPLAYS) {
        if (name == d.name) {
            config.display = d.kind;
            return config;
        }
    }
    // Matching is exact and case-sensitive, so "VGA" ends here.
    return std::nullopt;
}

std::string DisplayName(DisplayKind kind) {
    for (const Named& d : DISPLAYS)
        if (d.kind == kind) return d.name;
    // Reached only for a kind without a row in DISPLAYS.
    return "unknown";
}

}  // namespace pcsim
