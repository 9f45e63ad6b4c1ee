// The colour path and the memory scan of the EGA/VGA display.
#include "pcsim/adapters/vga/renderer.hpp"

#include <algorithm>

#include "pcsim/adapters/text_render.hpp"
#include "pcsim/adapters/vga/ports.hpp"
#include "pcsim/adapters/vga/vga_adapter.hpp"

namespace pcsim::vga {

namespace {

constexpr int MAX_SIDE = 2048;

// The monitor's view of a 6-bit DAC value: the two top bits repeat below, as DOSBox shows it.
uint8_t DacLevel(uint8_t value) { return static_cast<uint8_t>((value << 2) | (value >> 4)); }

// An EGA palette value on the Enhanced Color Display. In its 350-line mode the six bits are
// rgbRGB: each colour's high bit gives 0xAA, its low bit 0x55. A real EGA sends the signals
// as they are, so the default colour 6 (value 0x14) shows as AA5500; DOSBox's ega machine
// shows AAAA00 there. In the 200-line mode, which the positive vertical sync selects, the
// display reads the CGA's red, green, blue and intensity (bit 4), and shows colour 6 brown.
Rgb EgaRgb(uint8_t value, bool lines_200) {
    auto level = [value](int high_bit, int low_bit) {
        return static_cast<uint8_t>(((value >> high_bit) & 1) * 0xAA +
                                    ((value >> low_bit) & 1) * 0x55);
    };
    if (!lines_200) return {level(2, 5), level(1, 4), level(0, 3)};
    Rgb colour{level(2, 4), level(1, 4), level(0, 4)};
    if ((value & 0x17) == 0x06) colour.g = 0x55;
    return colour;
}

class Screen {
public:
    explicit Screen(const VgaAdapter& adapter)
        : adapter_(adapter),
          attributes_(adapter.Attributes()),
          crtc_(adapter.CrtController()),
          memory_(adapter.Memory()) {}

    Image Render() const;

private:
    Rgb FromDac(uint8_t index) const {
        const DacColour& c =
            adapter_.DacRegisters().Entry(index & adapter_.DacRegisters().PelMask());
        return {DacLevel(c.red), DacLevel(c.green), DacLevel(c.blue)};
    }
    // A 4-bit pixel value through the palette registers (and on the VGA the DAC).
    Rgb FromAttribute(uint8_t pixel) const {
        uint8_t value = attributes_.Output(pixel);
        return adapter_.IsVga() ? FromDac(value) : EgaRgb(value, EgaLines200());
    }
    // An 8-bit pixel value: in 8-bit colour mode its two halves pass through the palette
    // registers one by one before they meet again at the DAC.
    Rgb From256(uint8_t pixel) const {
        if (!attributes_.EightBitColour()) return FromDac(pixel);
        uint8_t high = attributes_.Palette(pixel >> 4) & 0x0F;
        uint8_t low = attributes_.Palette(pixel & 0x0F) & 0x0F;
        return FromDac(static_cast<uint8_t>(high << 4 | low));
    }
    bool EgaLines200() const {
        return !(adapter_.General().MiscOutput() & MISC_VERTICAL_SYNC_NEGATIVE);
    }
    uint32_t Start() const {
        const SuperVgaChip* chip = adapter_.Chip();
        return crtc_.StartAddress() | (chip ? chip->StartAddressHigh() << 16 : 0);
    }
    // Scan lines of a character row that show the same memory: the picture has one line for
    // them, as the mode's own resolution counts it (mode 13h's 200 lines). The doubling of
    // the double-scan bit stays, as the VGA sends it and DOSBox shows it (mode 06h's 400).
    int SharedScans() const { return std::max(crtc_.RowScanLines() / crtc_.InterleavedScans(), 1); }
    int Lines() const {
        return std::clamp(crtc_.DisplayedScanLines() / SharedScans(), 1, MAX_SIDE);
    }
    struct LineStart {
        uint32_t counter;  // address counter at the line's start
        int row_scan;      // the row scan counter: the line within its character row
    };
    LineStart Line(int y) const {
        const int scan = y * SharedScans() / (crtc_.DoubleScan() ? 2 : 1);
        return {Start() + static_cast<uint32_t>(scan / crtc_.RowScanLines()) * crtc_.RowOffset(),
                scan % crtc_.RowScanLines()};
    }
    // The plane offset of the column-th address of a line.
    uint32_t Address(const LineStart& line, uint32_t column) const {
        return crtc_.Interleave((line.counter + column) << crtc_.AddressShift(), line.row_scan);
    }
    int Dots() const {
        int dots = crtc_.DisplayedCharacters() * 8;
        if (adapter_.Seq().HalfDotClock()) dots /= 2;
        return std::clamp(dots, 1, MAX_SIDE);
    }

    Image Text() const;
    Image Planar() const;
    Image Chained() const;
    Image Packed(const PackedWindows& windows) const;

    const VgaAdapter& adapter_;
    const AttributeController& attributes_;
    const Crtc& crtc_;
    const VideoMemory& memory_;
};

Image Screen::Render() const {
    Image image;
    if (!attributes_.GraphicsMode()) {
        image = Text();
    } else if (auto packed = adapter_.Packed()) {
        image = Packed(*packed);
    } else if (adapter_.Graphics().Colour256()) {
        image = Chained();
    } else {
        image = Planar();
    }
    // With the sequencer's screen-off bit the monitor gets black; while the processor owns
    // the palette (address source clear) it gets the overscan colour.
    if (adapter_.Seq().ScreenOff()) {
        std::fill(image.pixels.begin(), image.pixels.end(), Rgb{});
    } else if (!attributes_.DisplayEnabled()) {
        uint8_t overscan = attributes_.Get(AttributeController::OVERSCAN);
        Rgb border = adapter_.IsVga() ? FromDac(overscan) : EgaRgb(overscan, EgaLines200());
        std::fill(image.pixels.begin(), image.pixels.end(), border);
    }
    return image;
}

// Character cells: the character in plane 0, the attribute in plane 1 at the same offset.
Image Screen::Text() const {
    const int rows_per_cell = crtc_.ScanLinesPerRow();
    const int rows = std::max(crtc_.DisplayedScanLines() / rows_per_cell, 1);
    const int columns = crtc_.DisplayedCharacters();
    return RenderTextCells(
        columns, rows, rows_per_cell,
        [&](int column, int row) {
            const LineStart line{Start() + static_cast<uint32_t>(row) * crtc_.RowOffset(), 0};
            uint32_t offset = Address(line, static_cast<uint32_t>(column));
            return static_cast<uint16_t>(memory_.Plane(0, offset) | memory_.Plane(1, offset) << 8);
        },
        [this](uint8_t colour) { return FromAttribute(colour); });
}

// Four planes, eight pixels a byte, the leftmost in bit 7; plane p gives bit p of the pixel.
Image Screen::Planar() const {
    Image image(Dots(), Lines());
    for (int y = 0; y < image.height; ++y) {
        const LineStart line = Line(y);
        for (int x = 0; x < image.width; ++x) {
            uint32_t offset = Address(line, static_cast<uint32_t>(x / 8));
            int bit = 7 - x % 8;
            uint8_t pixel = 0;
            for (int plane = 0; plane < 4; ++plane)
                pixel |= static_cast<uint8_t>(((memory_.Plane(plane, offset) >> bit) & 1) << plane);
            image.At(x, y) = FromAttribute(pixel);
        }
    }
    return image;
}

// The VGA's 256 colours: a pixel takes two dots, four pixels one address from the four
// planes in turn.
Image Screen::Chained() const {
    Image image(std::max(Dots() / 2, 1), Lines());
    for (int y = 0; y < image.height; ++y) {
        const LineStart line = Line(y);
        for (int x = 0; x < image.width; ++x) {
            image.At(x, y) =
                From256(memory_.Plane(x % 4, Address(line, static_cast<uint32_t>(x / 4))));
        }
    }
    return image;
}

// A packed-pixel mode: one dot a pixel, byte n of linear memory is pixel n from the start.
Image Screen::Packed(const PackedWindows& windows) const {
    Image image(Dots(), Lines());
    const uint32_t start = Start() << 2;
    for (int y = 0; y < image.height; ++y) {
        uint32_t line = start + static_cast<uint32_t>(y) * windows.stride;
        for (int x = 0; x < image.width; ++x)
            image.At(x, y) = From256(memory_.Linear(line + static_cast<uint32_t>(x)));
    }
    return image;
}

}  // namespace

Image RenderScreen(const VgaAdapter& adapter) { return Screen(adapter).Render(); }

}  // namespace pcsim::vga
