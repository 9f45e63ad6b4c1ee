// The EGA and the VGA, built from their units; super VGA chips and the VESA BIOS plug into it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "pcsim/adapter.hpp"
#include "pcsim/adapters/vga/attribute_controller.hpp"
#include "pcsim/adapters/vga/banked_mode.hpp"
#include "pcsim/adapters/vga/crtc.hpp"
#include "pcsim/adapters/vga/dac.hpp"
#include "pcsim/adapters/vga/general_registers.hpp"
#include "pcsim/adapters/vga/graphics_controller.hpp"
#include "pcsim/adapters/vga/sequencer.hpp"
#include "pcsim/adapters/vga/video_memory.hpp"
#include "pcsim/config.hpp"

namespace pcsim::vga {

class VgaBios;
class VesaBios;

enum class Family : uint8_t { EGA, VGA };

class VgaAdapter : public Adapter {
public:
    static constexpr uint32_t STANDARD_MEMORY_BYTES = 0x40000;  // 256 KB, four 64 KB planes

    // chip: a super VGA chip on a VGA, or none. vesa: a VESA BIOS on a VGA-class card.
    VgaAdapter(Machine& machine, Family family, std::unique_ptr<SuperVgaChip> chip,
               std::optional<VesaConfig> vesa);
    ~VgaAdapter() override;

    std::optional<uint8_t> In(uint16_t port) override;
    bool Out(uint16_t port, uint8_t value) override;
    std::optional<uint8_t> ReadMemory(uint32_t address) override;
    bool WriteMemory(uint32_t address, uint8_t value) override;
    MemoryRun WriteMemoryRun(uint32_t address, const uint8_t* bytes, uint32_t count) override;
    // Writes low to every even and high to every odd address of [begin, end), begin even, as
    // WriteMemory would one byte after another; a cell at a time where the graphics controller
    // passes bytes through and the sequencer chains odd and even planes.
    void FillWords(uint32_t begin, uint32_t end, uint8_t low, uint8_t high);
    void VideoBios(Regs& regs) override;
    bool FarCall(uint16_t segment, uint16_t offset, Regs& regs) override;
    const Dac* DacLoadedThrough(uint16_t port) const override;
    Dac* PlainDacAt(uint16_t index_port) override;
    bool Ignores(uint16_t port) const override;
    uint8_t Mode() const override;
    Image Render() const override;
    std::string Name() const override;

    bool IsVga() const { return family_ == Family::VGA; }
    Sequencer& Seq() { return sequencer_; }
    const Sequencer& Seq() const { return sequencer_; }
    GraphicsController& Graphics() { return graphics_; }
    const GraphicsController& Graphics() const { return graphics_; }
    AttributeController& Attributes() { return attributes_; }
    const AttributeController& Attributes() const { return attributes_; }
    Dac& DacRegisters() { return dac_; }
    const Dac& DacRegisters() const { return dac_; }
    Crtc& CrtController() { return crtc_; }
    const Crtc& CrtController() const { return crtc_; }
    GeneralRegisters& General() { return general_; }
    const GeneralRegisters& General() const { return general_; }
    VideoMemory& Memory() { return memory_; }
    const VideoMemory& Memory() const { return memory_; }
    SuperVgaChip* Chip() { return chip_.get(); }
    const SuperVgaChip* Chip() const { return chip_.get(); }
    VesaBios* Vesa() { return vesa_.get(); }
    const VesaBios* Vesa() const { return vesa_.get(); }
    VgaBios& Bios() { return *bios_; }

    // Which packed-pixel mode, of the chip or of the VESA BIOS, the BIOS last entered; none
    // in the standard modes.
    void SetBankedMode(const BankedMode* mode) { banked_mode_ = mode; }
    const BankedMode* BankedModeInUse() const { return banked_mode_; }
    std::optional<PackedWindows> Packed() const;

    Machine& Host() { return machine_; }
    // A bank register write that took effect: recorded with the new window bases. port is
    // the port of the bank register, or 0 when the VESA BIOS moved the window.
    void NoteBankChange(uint16_t port, uint32_t read_base, uint32_t write_base);
    void Fault(const std::string& what);

private:
    struct Target {
        uint32_t offset;  // plane offset
        uint8_t planes;   // planes a write reaches
        int read_plane;
    };
    // What the registers say of every access of one direction, as long as they hold still.
    struct Routing {
        MemoryWindow window;
        std::optional<PackedWindows> packed;
        uint32_t packed_base;  // the packed-pixel window's base for this direction
        uint8_t map_mask;
        bool chain4;
        bool odd_even;  // of this direction
        bool odd_even_reads;
        int read_map;
        // Addresses from window.base up to here decode, and no others.
        uint32_t DecodedEnd() const;
    };
    Routing RoutingFor(bool write) const;
    std::optional<Target> Decode(const Routing& routing, uint32_t address) const;
    // Where a decoded access at offset at of the window goes.
    Target Locate(const Routing& routing, uint32_t at) const;
    std::optional<Target> Decode(uint32_t address, bool write) const {
        return Decode(RoutingFor(write), address);
    }
    [[gnu::noinline]] void WriteAttribute(uint8_t value);
    bool OwnsStatusPort(uint16_t port) const { return port == general_.InputStatus1Port(); }
    bool OwnsCrtcIndex(uint16_t port) const { return port == general_.CrtcIndexPort(); }
    bool OwnsCrtcData(uint16_t port) const { return port == general_.CrtcIndexPort() + 1; }

    Family family_;
    Sequencer sequencer_;
    GraphicsController graphics_;
    AttributeController attributes_;
    Dac dac_;
    Crtc crtc_;
    GeneralRegisters general_;
    VideoMemory memory_;
    std::unique_ptr<SuperVgaChip> chip_;
    std::unique_ptr<VesaBios> vesa_;
    std::unique_ptr<VgaBios> bios_;
    const BankedMode* banked_mode_ = nullptr;
};

}  // namespace pcsim::vga
