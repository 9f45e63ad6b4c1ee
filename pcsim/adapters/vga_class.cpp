// Placeholder EGA/VGA: memory at 0xA0000 and the state-information answer only.
#include "pcsim/adapters/vga_class.hpp"

#include <vector>

#include "pcsim/machine.hpp"

namespace pcsim {

namespace {

class ProbeOnlyVga : public Adapter {
public:
    ProbeOnlyVga(Machine& m, bool vga) : Adapter(m), vga_(vga), memory_(0x20000) {}
    std::optional<uint8_t> In(uint16_t) override { return std::nullopt; }
    bool Out(uint16_t, uint8_t) override { return false; }
    std::optional<uint8_t> ReadMemory(uint32_t a) override { return memory_[a - 0xA0000]; }
    bool WriteMemory(uint32_t a, uint8_t v) override { memory_[a - 0xA0000] = v; return true; }
    void VideoBios(Regs& r) override {
        if (r.ah() == 0x0F) { r.set_al(mode_); return; }
        if (r.ah() == 0x00) { mode_ = r.al() & 0x7F; return; }
        if (r.ax == 0x1B00 && vga_) r.set_al(0x1B);
    }
    uint8_t Mode() const override { return mode_; }
    Image Render() const override { return Image(640, 400); }
    std::string Name() const override { return vga_ ? "VGA" : "EGA"; }

private:
    bool vga_;
    uint8_t mode_ = 3;
    std::vector<uint8_t> memory_;
};

}  // namespace

std::unique_ptr<Adapter> MakeVgaClass(Machine& machine, const MachineConfig& config) {
    return std::make_unique<ProbeOnlyVga>(machine, config.display != DisplayKind::EGA);
}

}  // namespace pcsim
