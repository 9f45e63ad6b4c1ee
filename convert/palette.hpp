// Palettes: the colours a picture stores, what each display shows of them, and how they are
// chosen for a picture.
#pragma once

#include <filesystem>
#include <vector>

#include "convert/image.hpp"
#include "convert/target.hpp"

namespace convert {

struct Palette {
    std::vector<Srgb8> stored;  // the picture palette's bytes, entry by entry
    std::vector<Linear> shown;  // what the display shows for each entry, in linear light
    std::vector<Oklab> lab;     // the same in Oklab, for matching
    PaletteKind kind = PaletteKind::FREE;
};

// The EGA's colour for a palette byte, by the viewer's thresholds: above 0x33 one third, above
// 0x77 two thirds, above 0xBB full.
uint8_t EgaShown(uint8_t component);
// The VGA DAC's colour for a palette byte after the viewer's shift right by 2.
inline uint8_t DacShownFor(uint8_t component) { return DacShown(component >> 2); }
// The same for each component of a colour.
inline Srgb8 DacShownFor(Srgb8 c) { return {DacShownFor(c.r), DacShownFor(c.g), DacShownFor(c.b)}; }

// The palette as the kind of display shows it: MONOCHROME is black and white whatever stored
// holds.
Palette MakePalette(std::vector<Srgb8> stored, PaletteKind kind);

// Free palettes up to this size are fitted to their dithering after they are chosen
// (FittedToDithering). With 256 colours libimagequant's palette already comes close, and there
// make's time is held against pngquant's.
constexpr int REFITTED_COLOURS = 16;

// Up to `colours` colours for the canvas chosen by libimagequant, posterised to the DAC's six
// bits, darkest first.
std::vector<Srgb8> QuantiseFree(const LinearImage& canvas, int colours);

// The free palette's colours moved to where the dithered indices, blurred as the eye blends
// them, come closest to the canvas as the eye sees it (`seen`, Seen of the canvas); posterised
// to the DAC's six bits, entry for entry.
std::vector<Srgb8> FittedToDithering(const LinearImage& seen, const std::vector<uint8_t>& indices,
                                     const std::vector<Srgb8>& palette);

// `colours` of the EGA's 64, chosen as the medoids of the canvas's colours in Oklab (a swap
// search over the 64 candidates), darkest first; bytes 0x00, 0x55, 0xAA, 0xFF.
std::vector<Srgb8> ChooseEgaColours(const LinearImage& canvas, int colours);

// `colours` free colours for the canvas (QuantiseFree), each moved to the nearest of the EGA's
// 64, darkest first.
std::vector<Srgb8> EgaColoursFromFree(const LinearImage& canvas, int colours);

// A fixed palette, in its order: a GIMP palette (.gpl), the palette of an indexed PNG or a GIF's
// colour table (up to the last entry used), or the colours of any other image when it has at
// most 256. Throws Error naming the file.
std::vector<Srgb8> ReadPaletteFile(const std::filesystem::path& path);
// The same from the bytes of such a file, which path names.
std::vector<Srgb8> ReadPalette(const std::vector<uint8_t>& bytes, const std::filesystem::path& path);

}  // namespace convert
