// The VESA BIOS Extension on a VGA-class card: controller and mode information, mode set and
// window positioning through interrupt 10h or the window function.
#pragma once

#include <cstdint>
#include <optional>

#include "pcsim/adapters/vga/banked_mode.hpp"
#include "pcsim/config.hpp"
#include "pcsim/regs.hpp"

namespace pcsim::vga {

struct ModeTable;

class VesaBios : public BankedMode {
public:
    static constexpr uint16_t SUCCESS = 0x004F;
    static constexpr uint16_t FAILED = 0x014F;
    // Where in the ROM segment C000 the extension keeps its data and its window function.
    static constexpr uint16_t OEM_STRING_OFFSET = 0x0100;
    static constexpr uint16_t WINDOW_FUNCTION_OFFSET = 0x01A0;
    static constexpr uint16_t MODE_LIST_OFFSET = 0x0200;

    VesaBios(VgaAdapter& adapter, VesaConfig config);

    // Function 4Fh; false for any other function, which the VGA BIOS then answers.
    bool Call(Regs& regs);
    // The window function, with the registers of function 4F05h; false elsewhere.
    bool FarCall(uint16_t segment, uint16_t offset, Regs& regs);
    std::optional<PackedWindows> Packed() const override;

    const VesaConfig& Config() const { return config_; }
    // Window A's base in video memory, in bytes.
    uint32_t WindowBase() const { return position_ * Granularity(); }

private:
    struct VesaMode {
        uint16_t number;
        uint16_t width;
        uint16_t height;
        const ModeTable& table;
    };
    const VesaMode* Find(uint16_t number) const;
    bool Listed(uint16_t number) const;
    uint32_t Granularity() const { return config_.granularity_kb * 1024u; }
    void ControllerInformation(Regs& regs);
    void ModeInformation(Regs& regs);
    void SetMode(Regs& regs);
    void CurrentModeQuery(Regs& regs);
    void WindowControl(Regs& regs);

    VgaAdapter& adapter_;
    VesaConfig config_;
    uint16_t mode_ = 0;
    uint32_t stride_ = 0;
    uint16_t position_ = 0;
};

}  // namespace pcsim::vga
