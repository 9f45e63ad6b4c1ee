// What a packed-pixel mode of a super VGA chip or of the VESA BIOS tells the rest of the card.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pcsim::vga {

class VgaAdapter;

// In a packed-pixel mode byte n of linear video memory is pixel n, and the 64 KB window at
// A0000 shows the memory from a base that the bank registers choose, one for reads and one
// for writes.
struct PackedWindows {
    uint32_t read_base;
    uint32_t write_base;
    uint32_t window_bytes;  // how much of the 64 KB window at A0000 answers
    uint32_t stride;        // bytes from the start of one screen line to the next
};

class BankedMode {
public:
    virtual ~BankedMode() = default;
    // The windows while the packed-pixel mode is on; empty while the standard VGA rules apply.
    virtual std::optional<PackedWindows> Packed() const = 0;
};

// A super VGA chip: a VGA with more memory, its own registers and its own BIOS mode.
class SuperVgaChip : public BankedMode {
public:
    static constexpr uint32_t MEMORY_BYTES = 0x100000;  // 1 MB

    virtual std::string Name() const = 0;
    // The chip BIOS's 640 x 480 x 256 mode number.
    virtual uint8_t ExtendedModeNumber() const = 0;
    // Hooks the chip's registers into the standard units and writes its ROM signatures.
    virtual void Attach(VgaAdapter& adapter) = 0;
    // Ports of the chip's own, outside the standard VGA set.
    virtual std::optional<uint8_t> In(uint16_t port) {
        (void)port;
        return std::nullopt;
    }
    virtual bool Out(uint16_t port, uint8_t value) {
        (void)port;
        (void)value;
        return false;
    }
    // The chip's BIOS enters (true) or leaves (false) the packed-pixel mode, setting the
    // extended control bits the chip keeps for it; the bank registers start at 0.
    virtual void SetExtendedMode(bool on) = 0;
    // Display start address bits above the CRTC's 16, in address counter units.
    virtual uint32_t StartAddressHigh() const { return 0; }

protected:
    // A chip's packed-pixel windows: 64 KB at A0000 from the bases its bank registers choose,
    // lines as far apart as the CRTC's offset register puts them; none outside that mode.
    static std::optional<PackedWindows> Windows(bool extended, const VgaAdapter& adapter,
                                                uint32_t read_base, uint32_t write_base);
};

}  // namespace pcsim::vga
