// The test card.
//
// Every pixel's value depends on both its column and its line, so a line drawn at the wrong
// place, a shifted byte or a lost plane shows. Every line begins and ends with a bright marker
// pixel, every 16th line is a bright rule, and, for one-byte-per-pixel cards, the lines that
// cross a 64 KB bank boundary at their own width are drawn as bright dashes: the lines where
// a banked display switches banks in mid-line.
#include "convert/test_card.hpp"

#include <string>

namespace convert {

namespace {

// The palette: black and white first, then colours spread over the RGB cube.
void FillPalette(IndexedPicture& card) {
    int colours = 1 << card.bits_per_pixel;
    for (int i = 0; i < colours; ++i) {
        uint8_t* entry = &card.palette[static_cast<size_t>(i) * 3];
        if (i == 0) continue;
        if (i == colours - 1) {
            entry[0] = entry[1] = entry[2] = 0xFF;
            continue;
        }
        // Three interleaved ramps, so that neighbouring indices differ in colour.
        int step = i * 255 / (colours - 1);
        entry[0] = static_cast<uint8_t>(step);
        entry[1] = static_cast<uint8_t>((i * 97) % 256);
        entry[2] = static_cast<uint8_t>(255 - (i * 53) % 256);
    }
}

bool CrossesBank(int line, int width) {
    long first = static_cast<long>(line) * width;
    long last = first + width - 1;
    return first / 65536 != last / 65536;
}

}  // namespace

IndexedPicture MakeTestCard(int width, int height, int bits_per_pixel) {
    if (bits_per_pixel != 1 && bits_per_pixel != 2 && bits_per_pixel != 3 && bits_per_pixel != 4 &&
        bits_per_pixel != 8)
        throw Error("a test card has 1, 2, 3, 4 or 8 bits per pixel, not " +
                    std::to_string(bits_per_pixel));
    if (width < 1 || width > 32767 || height < 1 || height > 32767)
        throw Error("a test card is 1 to 32767 pixels wide and high");

    IndexedPicture card;
    card.width = width;
    card.height = height;
    card.bits_per_pixel = bits_per_pixel;
    card.indices.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    FillPalette(card);

    const int colours = 1 << bits_per_pixel;
    const uint8_t bright = static_cast<uint8_t>(colours - 1);
    for (int y = 0; y < height; ++y) {
        bool bank_line = bits_per_pixel == 8 && CrossesBank(y, width);
        for (int x = 0; x < width; ++x) {
            uint8_t value;
            if (x == 0 || x == width - 1 || y % 16 == 0) {
                value = bright;
            } else if (bank_line) {
                value = (x / 4) % 2 ? bright : 0;
            } else if (bits_per_pixel == 1) {
                value = ((x / 8 + y / 8) % 2 == 0) != ((x + y) % 5 == 0);
            } else {
                value = static_cast<uint8_t>((x / 8 + y / 4 + (x % 8) * (y % 4)) % colours);
            }
            card.indices[PixelIndex(x, y, width)] = value;
        }
    }
    return card;
}

}  // namespace convert
