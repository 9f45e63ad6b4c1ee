// Expected screens, from the picture itself and the rules by which each adapter turns video
// memory into colours: where the viewer's rows land, which pixel value each memory bit makes,
// and which colour the mode shows for each pixel value.
#include "expected_screen.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "format/executable.hpp"
#include "format/rows.hpp"

namespace testing_support {

namespace {

using pcsim::Rgb;

// Each mode's screen as the BIOS sets it up: its size, the bytes of video memory a row may
// fill on one line, and how many pixels one of those bytes holds (one bit per pixel per plane
// in the 2- and 16-colour modes, one byte per pixel in the 256-colour modes).
struct ModeShape {
    const char* name;
    int width;
    int height;
    int bytes_per_line;
    int pixels_per_byte;
};

ModeShape Shape(ScreenMode mode) {
    switch (mode) {
        case ScreenMode::CGA_06:
            return {"mode 06h", 640, 200, 80, 8};
        case ScreenMode::EGA_10:
            return {"mode 10h", 640, 350, 80, 8};
        case ScreenMode::VGA_12:
            return {"mode 12h", 640, 480, 80, 8};
        case ScreenMode::VGA_13:
            return {"mode 13h", 320, 200, 320, 1};
        case ScreenMode::SUPER_VGA_640:
            return {"640 x 480 x 256", 640, 480, 640, 1};
        case ScreenMode::HERCULES_720:
            return {"Hercules 720 x 348", 720, 348, 90, 8};
    }
    throw std::invalid_argument("unknown screen mode");
}

constexpr int PALETTE_REGISTERS = 16;
constexpr int DAC_REGISTERS = 256;

// The EGA's six colour signals, bits 5 to 0: r g b R G B. A primary signal (R, G, B) gives two
// thirds of full intensity, a secondary one (r, g, b) one third.
constexpr uint8_t SIGNAL_R = 0x04, SIGNAL_G = 0x02, SIGNAL_B = 0x01;
constexpr uint8_t SIGNAL_SECONDARY_R = 0x20, SIGNAL_SECONDARY_G = 0x10, SIGNAL_SECONDARY_B = 0x08;

uint8_t SignalIntensity(uint8_t value, uint8_t primary, uint8_t secondary) {
    return static_cast<uint8_t>(((value & primary) ? 0xAA : 0) + ((value & secondary) ? 0x55 : 0));
}

Rgb EgaSignalsShown(uint8_t value) {
    return {SignalIntensity(value, SIGNAL_R, SIGNAL_SECONDARY_R),
            SignalIntensity(value, SIGNAL_G, SIGNAL_SECONDARY_G),
            SignalIntensity(value, SIGNAL_B, SIGNAL_SECONDARY_B)};
}

// The palette registers as the BIOS leaves them after setting mode 10h or 12h.
constexpr std::array<uint8_t, PALETTE_REGISTERS> DEFAULT_PALETTE_REGISTERS = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
};

// One DAC register: 6 bits per component.
struct DacEntry {
    uint8_t red = 0, green = 0, blue = 0;
};

// A 6-bit DAC value as the monitor shows it in 8 bits: its top bits repeated below it.
uint8_t DacIntensity(uint8_t value) { return static_cast<uint8_t>(value << 2 | value >> 4); }

Rgb DacShown(const DacEntry& entry) {
    return {DacIntensity(entry.red), DacIntensity(entry.green), DacIntensity(entry.blue)};
}

// For the 16-colour modes the VGA BIOS fills DAC registers 0 to 63 with the EGA's 64 colours:
// register n shows what palette value n shows on an EGA.
DacEntry DefaultSixteenColourDac(uint8_t index) {
    auto level = [index](uint8_t primary, uint8_t secondary) {
        return static_cast<uint8_t>(((index & primary) ? 42 : 0) + ((index & secondary) ? 21 : 0));
    };
    return {level(SIGNAL_R, SIGNAL_SECONDARY_R), level(SIGNAL_G, SIGNAL_SECONDARY_G),
            level(SIGNAL_B, SIGNAL_SECONDARY_B)};
}

const uint8_t* PaletteEntry(const format::PictureDescription& pic, int index) {
    return &pic.palette[static_cast<size_t>(index) * 3];
}

// A picture palette component becomes a DAC value by dropping its two low bits.
DacEntry DacFromPalette(const uint8_t* entry) {
    return {static_cast<uint8_t>(entry[0] >> 2), static_cast<uint8_t>(entry[1] >> 2),
            static_cast<uint8_t>(entry[2] >> 2)};
}

// The EGA palette value the viewer makes of a picture colour: per component, above 0x33 the
// secondary signal, above 0x77 the primary instead, above 0xBB both.
uint8_t EgaSignalsFromComponent(uint8_t component, uint8_t primary, uint8_t secondary) {
    if (component > 0xBB) return static_cast<uint8_t>(primary | secondary);
    if (component > 0x77) return primary;
    if (component > 0x33) return secondary;
    return 0;
}

uint8_t EgaPaletteValue(const uint8_t* entry) {
    return static_cast<uint8_t>(EgaSignalsFromComponent(entry[0], SIGNAL_R, SIGNAL_SECONDARY_R) |
                                EgaSignalsFromComponent(entry[1], SIGNAL_G, SIGNAL_SECONDARY_G) |
                                EgaSignalsFromComponent(entry[2], SIGNAL_B, SIGNAL_SECONDARY_B));
}

// The colour the screen shows for each pixel value, with the palette the viewer left.
std::array<Rgb, DAC_REGISTERS> ColoursShown(const format::PictureDescription& pic,
                                            ScreenMode mode) {
    std::array<Rgb, DAC_REGISTERS> shown{};
    const bool monochrome = pic.bits_per_pixel == 1;
    switch (mode) {
        case ScreenMode::CGA_06:
            // A clear bit shows black, a set bit the foreground, white after the BIOS mode set.
            shown[0] = {0x00, 0x00, 0x00};
            shown[1] = {0xFF, 0xFF, 0xFF};
            break;
        case ScreenMode::HERCULES_720:
            // A set bit lights the pixel in the monochrome monitor's full colour, white.
            shown[0] = {0x00, 0x00, 0x00};
            shown[1] = {0xFF, 0xFF, 0xFF};
            break;
        case ScreenMode::EGA_10:
            // Pixel value -> palette register -> the six colour signals.
            for (int v = 0; v < PALETTE_REGISTERS; ++v) {
                uint8_t signals = monochrome ? DEFAULT_PALETTE_REGISTERS[v]
                                             : EgaPaletteValue(PaletteEntry(pic, v));
                shown[v] = EgaSignalsShown(signals);
            }
            break;
        case ScreenMode::VGA_12:
            // Pixel value -> palette register -> DAC register (the colour select register adds
            // nothing in these modes) -> colour. The viewer sets register v to v and DAC
            // registers 0 to 15 from the picture; a monochrome picture keeps the BIOS's own.
            for (int v = 0; v < PALETTE_REGISTERS; ++v) {
                uint8_t dac_index =
                    monochrome ? DEFAULT_PALETTE_REGISTERS[v] : static_cast<uint8_t>(v);
                DacEntry dac = monochrome ? DefaultSixteenColourDac(dac_index)
                                          : DacFromPalette(PaletteEntry(pic, dac_index));
                shown[v] = DacShown(dac);
            }
            break;
        case ScreenMode::VGA_13:
        case ScreenMode::SUPER_VGA_640:
            // Pixel value -> DAC register, all 256 loaded from the picture.
            for (int v = 0; v < DAC_REGISTERS; ++v)
                shown[v] = DacShown(DacFromPalette(PaletteEntry(pic, v)));
            break;
    }
    return shown;
}

bool ModeShowsDepth(ScreenMode mode, int bits_per_pixel) {
    switch (mode) {
        case ScreenMode::CGA_06:
        case ScreenMode::HERCULES_720:
            return bits_per_pixel == 1;
        case ScreenMode::EGA_10:
        case ScreenMode::VGA_12:
            return bits_per_pixel <= 4;
        case ScreenMode::VGA_13:
        case ScreenMode::SUPER_VGA_640:
            return bits_per_pixel > 4;
    }
    return false;
}

std::string HexColour(const Rgb& c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
    return text;
}

}  // namespace

std::string ModeName(ScreenMode mode) { return Shape(mode).name; }

ScreenMode ModeForDisplay(const std::string& display, int bits_per_pixel) {
    if (display == "cga") return ScreenMode::CGA_06;
    if (display == "hercules") return ScreenMode::HERCULES_720;
    if (display == "ega") return ScreenMode::EGA_10;
    if (display == "vga") return bits_per_pixel <= 4 ? ScreenMode::VGA_12 : ScreenMode::VGA_13;
    if (display == "paradise" || display == "ati" || display == "trident" || display == "tseng" ||
        display == "oak" || display == "et3000" || display == "vesa")
        return bits_per_pixel <= 4 ? ScreenMode::VGA_12 : ScreenMode::SUPER_VGA_640;
    throw std::invalid_argument("no graphics mode for display '" + display + "'");
}

pcsim::Image ExpectedScreen(const format::PictureDescription& pic, std::span<const uint8_t> rows,
                            ScreenMode mode) {
    const ModeShape shape = Shape(mode);
    if (!ModeShowsDepth(mode, pic.bits_per_pixel))
        throw std::invalid_argument(std::string(shape.name) + " does not show " +
                                    std::to_string(pic.bits_per_pixel) + " bits per pixel");
    const format::IndexImage pixels = format::DecodePixels(pic, rows);
    const std::array<Rgb, DAC_REGISTERS> shown = ColoursShown(pic, mode);

    // Every unit of a row (the row, or one plane row) is stored up to the line's bytes.
    const int unit_bytes = static_cast<int>(format::UnitLength(pic));
    const int columns = std::min(unit_bytes, shape.bytes_per_line) * shape.pixels_per_byte;
    const int lines = std::min(pic.height, shape.height);
    // A monochrome row on the EGA and VGA is written to all four planes at once.
    const bool all_planes =
        pic.bits_per_pixel == 1 && mode != ScreenMode::CGA_06 && mode != ScreenMode::HERCULES_720;

    pcsim::Image screen(shape.width, shape.height);
    for (int y = 0; y < shape.height; ++y) {
        for (int x = 0; x < shape.width; ++x) {
            uint8_t value = 0;  // what the mode set left
            if (y < lines && x < columns) {
                value = pixels.indices[static_cast<size_t>(y) * pixels.width + x];
                if (all_planes && value) value = 0x0F;
            }
            screen.At(x, y) = shown[value];
        }
    }
    return screen;
}

pcsim::Image ExpectedScreen(std::span<const uint8_t> picture_executable, ScreenMode mode) {
    const format::ParsedPicture picture = format::ReadPictureExecutable(picture_executable);
    return ExpectedScreen(picture.pic, picture.rows, mode);
}

pcsim::Image DoubleLines(const pcsim::Image& image) {
    pcsim::Image doubled(image.width, image.height * 2);
    for (int y = 0; y < doubled.height; ++y)
        for (int x = 0; x < image.width; ++x) doubled.At(x, y) = image.At(x, y / 2);
    return doubled;
}

pcsim::Image AsScannedBy(const std::string& display, ScreenMode mode, const pcsim::Image& screen) {
    const bool vga_class = display != "cga" && display != "ega";
    return mode == ScreenMode::CGA_06 && vga_class ? DoubleLines(screen) : screen;
}

std::string Difference(const pcsim::Image& actual, const pcsim::Image& expected) {
    if (actual.width != expected.width || actual.height != expected.height)
        return "the screen is " + std::to_string(actual.width) + " x " +
               std::to_string(actual.height) + ", expected " + std::to_string(expected.width) +
               " x " + std::to_string(expected.height);
    constexpr int SHOWN = 8;
    size_t differing = 0;
    int left = actual.width, top = actual.height, right = -1, bottom = -1;
    std::string first;
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            if (actual.At(x, y) == expected.At(x, y)) continue;
            if (differing < SHOWN)
                first += "\n  (" + std::to_string(x) + ", " + std::to_string(y) +
                         "): " + HexColour(actual.At(x, y)) + ", expected " +
                         HexColour(expected.At(x, y));
            ++differing;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (differing == 0) return "";
    return std::to_string(differing) + " pixels differ, within x " + std::to_string(left) + ".." +
           std::to_string(right) + ", y " + std::to_string(top) + ".." + std::to_string(bottom) +
           "; the first:" + first;
}

}  // namespace testing_support
