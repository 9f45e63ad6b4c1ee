// The IBM Color Graphics Adapter: text modes and the 640 x 200 monochrome graphics mode 06h.
#pragma once

#include <array>

#include "pcsim/adapter.hpp"

namespace pcsim {

class Cga : public Adapter {
public:
    static constexpr uint32_t MEMORY_START = 0xB8000;
    static constexpr uint32_t MEMORY_SIZE = 0x4000;  // 16 KB, mirrored over 0xB8000-0xBFFFF

    explicit Cga(Machine& machine);

    std::optional<uint8_t> In(uint16_t port) override;
    bool Out(uint16_t port, uint8_t value) override;
    std::optional<uint8_t> ReadMemory(uint32_t address) override;
    bool WriteMemory(uint32_t address, uint8_t value) override;
    MemoryRun WriteMemoryRun(uint32_t address, const uint8_t* bytes, uint32_t count) override;
    void VideoBios(Regs& regs) override;
    uint8_t Mode() const override { return mode_; }
    Image Render() const override;
    std::string Name() const override { return "CGA"; }

    uint8_t ModeControl() const { return mode_control_; }

private:
    void SetMode(uint8_t mode);

    std::array<uint8_t, MEMORY_SIZE> memory_{};
    uint8_t mode_ = 0x03;
    uint8_t mode_control_ = 0x29;   // port 0x3D8: 80-column text, video on, blink
    uint8_t colour_select_ = 0x00;  // port 0x3D9
    uint8_t crtc_index_ = 0;
};

}  // namespace pcsim
