// The packed-pixel windows that every super VGA chip's bank registers open.
#include "pcsim/adapters/vga/banked_mode.hpp"

#include "pcsim/adapters/vga/vga_adapter.hpp"

namespace pcsim::vga {

namespace {

constexpr uint32_t CHIP_WINDOW_BYTES = 0x10000;
constexpr uint32_t BYTES_PER_OFFSET_UNIT = 8;  // the CRTC offset counts 8 bytes in these modes

}  // namespace

std::optional<PackedWindows> SuperVgaChip::Windows(bool extended, const VgaAdapter& adapter,
                                                   uint32_t read_base, uint32_t write_base) {
    if (!extended) return std::nullopt;
    return PackedWindows{read_base, write_base, CHIP_WINDOW_BYTES,
                         adapter.CrtController().Get(Crtc::OFFSET) * BYTES_PER_OFFSET_UNIT};
}

}  // namespace pcsim::vga
