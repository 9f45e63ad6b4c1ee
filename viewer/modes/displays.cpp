// The display records: the file contract's display rows with the viewer's hooks. A display's
// data lives in its row there and its behaviour in its hooks here: adding a display adds a row
// to each.
#include "modes/displays.hpp"

#include "modes/bank.hpp"
#include "modes/hercules.hpp"
#include "modes/mode_set.hpp"
#include "picture/header.hpp"
#include "state.hpp"

namespace {

// The contract's row of the display, with the hooks.
constexpr DisplayRecord Hooked(DisplayCode code, bool (*set_up)(const ModeRow&),
                               void (*bank)(uint8_t), ProbeAnswer (*probe)()) {
    return {*picture::FindDisplayRow(code), set_up, bank, probe};
}

}  // namespace

// In the contract's order, which is the probes'.
// clang-format off
constexpr DisplayRecord DISPLAYS[DISPLAY_COUNT] = {
    //     display           set-up               bank          probe
    Hooked(DISPLAY_CGA,      nullptr,             nullptr,      nullptr),
    Hooked(DISPLAY_EGA,      nullptr,             nullptr,      nullptr),
    Hooked(DISPLAY_VGA,      nullptr,             nullptr,      nullptr),
    Hooked(DISPLAY_HERCULES, SetHerculesGraphics, nullptr,      nullptr),
    Hooked(DISPLAY_VESA,     SetVesaMode,         VesaBank,     ProbeVesa),
    Hooked(DISPLAY_PARADISE, nullptr,             ParadiseBank, ProbeParadise),
    Hooked(DISPLAY_ATI,      SetAtiMode,          AtiBank,      ProbeAti),
    Hooked(DISPLAY_TRIDENT,  nullptr,             TridentBank,  ProbeTrident),
    Hooked(DISPLAY_OAK,      nullptr,             OakBank,      ProbeOak),
    Hooked(DISPLAY_TSENG,    nullptr,             TsengBank,    ProbeTseng),
};
// clang-format on

namespace {

// The records follow the contract's rows one for one, and exactly the super VGA displays are
// banked and probed.
constexpr bool RecordsAreConsistent() {
    for (uint8_t i = 0; i < DISPLAY_COUNT; ++i) {
        const DisplayRecord& d = DISPLAYS[i];
        if (d.code != picture::DISPLAYS[i].code) return false;
        if ((d.bank == nullptr) != (d.probe == nullptr)) return false;
        if ((d.bank != nullptr) != picture::IsSuperVga(d.code)) return false;
    }
    return true;
}
static_assert(RecordsAreConsistent());

}  // namespace

// The record last found is tried first: mode setting and every bank change ask for the same.
// On the host, where runs go side by side on threads, each thread keeps its own.
const DisplayRecord* FindDisplay(DisplayCode code) {
#ifdef VIEWER_DOS
    static const DisplayRecord* last = DISPLAYS;
#else
    thread_local const DisplayRecord* last = DISPLAYS;
#endif
    if (last->code == code) return last;
    for (const DisplayRecord& display : DISPLAYS)
        if (display.code == code) return last = &display;
    return nullptr;
}

void ChooseDisplay(const DisplayRecord& display) {
    const bool banked = display.bank != nullptr && picture::Header().bits_per_pixel > 4;
    Viewer().display_code = display.bank != nullptr && !banked ? DISPLAY_VGA : display.code;
    Viewer().options.wide_table = banked ? FLAG_SET : 0;
}
