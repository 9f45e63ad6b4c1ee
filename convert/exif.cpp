// EXIF orientation: a walk over the JPEG's segments to APP1, then over the TIFF structure to the
// first directory's Orientation entry, never reading past the bytes it was given.
#include "convert/exif.hpp"

#include <cstring>
#include <vector>

namespace convert {

namespace {

constexpr uint8_t MARKER = 0xFF;
constexpr uint8_t START_OF_IMAGE = 0xD8;
constexpr uint8_t START_OF_SCAN = 0xDA;
constexpr uint8_t END_OF_IMAGE = 0xD9;
constexpr uint8_t APP1 = 0xE1;
// Listed as single characters so that sizeof is exactly 6: a string literal would add another zero
// byte, and both the comparison and the cut before the TIFF data go by sizeof.
constexpr char EXIF_HEADER[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr uint16_t TIFF_MAGIC = 42;
constexpr uint16_t TAG_ORIENTATION = 0x0112;
constexpr uint16_t TYPE_SHORT = 3;
constexpr size_t IFD_ENTRY_SIZE = 12;

// Reads of the TIFF structure in its own byte order; each fails rather than leave its bounds.
class TiffReader {
public:
    TiffReader(std::span<const uint8_t> bytes, bool big_endian)
        : bytes_(bytes), big_endian_(big_endian) {}

    // The first test keeps the subtraction from wrapping, and no sum is formed that could
    // overflow. With 8 bytes, at = 7 leaves 1 and fails. On failure value is left untouched.
    bool Word(size_t at, uint16_t& value) const {
        if (at > bytes_.size() || bytes_.size() - at < 2) return false;
        value = big_endian_ ? static_cast<uint16_t>(bytes_[at] << 8 | bytes_[at + 1])
                            : static_cast<uint16_t>(bytes_[at + 1] << 8 | bytes_[at]);
        return true;
    }
    // The byte order applies within each half and between the halves: 08 00 00 00 read
    // little-endian gives first = 8 and second = 0, hence 8.
    bool Long(size_t at, uint32_t& value) const {
        uint16_t first = 0, second = 0;
        if (!Word(at, first) || !Word(at + 2, second)) return false;
        value = big_endian_ ? (uint32_t{first} << 16 | second) : (uint32_t{second} << 16 | first);
        return true;
    }

private:
    // A view only: the bytes belong to the caller and must outlive the reader.
    std::span<const uint8_t> bytes_;
    bool big_endian_;
};

// Offsets in the structure count from its own first byte, so tiff must begin at the byte-order
// mark. Whatever cannot be read gives 1, which Orient leaves alone.
int OrientationFromTiff(std::span<const uint8_t> tiff) {
    if (tiff.size() < 8) return 1;
    bool big_endian;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        big_endian = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        big_endian = false;
    else
        return 1;
    TiffReader reader(tiff, big_endian);
    uint16_t magic = 0, entries = 0;
    uint32_t directory = 0;
    if (!reader.Word(2, magic) || magic != TIFF_MAGIC || !reader.Long(4, directory)) return 1;
    if (!reader.Word(directory, entries)) return 1;
    for (uint16_t i = 0; i < entries; ++i) {
        // The entries follow the two-byte count: with the directory at 8, entry 0 is at 10 and
        // entry 1 at 22.
        size_t entry = size_t{directory} + 2 + i * IFD_ENTRY_SIZE;
        uint16_t tag = 0, type = 0, value = 0;
        // An entry beyond the bytes ends the walk, so an overstated count does no harm.
        if (!reader.Word(entry, tag) || !reader.Word(entry + 2, type)) return 1;
        if (tag != TAG_ORIENTATION) continue;
        // A SHORT fills the first two bytes of the four-byte value field in either byte order.
        // Reading a Long here would turn a big-endian 6 into 0x60000.
        if (type != TYPE_SHORT || !reader.Word(entry + 8, value)) return 1;
        return value >= 1 && value <= 8 ? value : 1;
    }
    return 1;
}

}  // namespace

int JpegOrientation(std::span<const uint8_t> jpeg) {
    if (jpeg.size() < 4 || jpeg[0] != MARKER || jpeg[1] != START_OF_IMAGE) return 1;
    size_t at = 2;
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != MARKER) return 1;
        uint8_t marker = jpeg[at + 1];
        if (marker == MARKER) {  // fill byte before a marker
            // One byte only, since the second 0xFF may itself begin the marker: in FF FF E1 the
            // next round reads FF E1.
            ++at;
            continue;
        }
        // Compressed data follows a scan header without segment lengths, so the walk cannot go on
        // past it.
        if (marker == START_OF_SCAN || marker == END_OF_IMAGE) return 1;
        size_t length = size_t{jpeg[at + 2]} << 8 | jpeg[at + 3];  // counts its own two bytes
        // A length below 2 would wrap length - 2 below. The loop's condition keeps the subtraction
        // here from wrapping.
        if (length < 2 || jpeg.size() - (at + 2) < length) return 1;
        std::span<const uint8_t> body = jpeg.subspan(at + 4, length - 2);
        // Other data, such as XMP, also travels in APP1; such a segment is stepped over and the
        // search goes on.
        if (marker == APP1 && body.size() >= sizeof EXIF_HEADER &&
            std::memcmp(body.data(), EXIF_HEADER, sizeof EXIF_HEADER) == 0)
            return OrientationFromTiff(body.subspan(sizeof EXIF_HEADER));
        at += 2 + length;
    }
    return 1;
}

// Expects rgba to hold width * height pixels of 4 bytes. Beyond that it needs one bit per pixel.
void Orient(SourceImage& image, int orientation) {
    if (orientation < 2 || orientation > 8) return;
    const size_t w = static_cast<size_t>(image.width), h = static_cast<size_t>(image.height);
    const bool turned = orientation >= 5;
    const size_t out_width = turned ? h : w;
    // Where the pixel shown at index `to` of the turned picture is stored.
    auto source = [&](size_t to) -> size_t {
        const size_t x = to % out_width, y = to / out_width;
        size_t sx = x, sy = y;
        switch (orientation) {
            case 2:
                sx = w - 1 - x;
                break;
            case 3:
                sx = w - 1 - x, sy = h - 1 - y;
                break;
            case 4:
                sy = h - 1 - y;
                break;
            case 5:
                sx = y, sy = x;
                break;
            case 6:
                // For w = 3, h = 2, index 0 takes sx = 0, sy = 1, stored pixel 3: the bottom left
                // corner comes to the top left.
                sx = y, sy = h - 1 - x;
                break;
            case 7:
                sx = w - 1 - y, sy = h - 1 - x;
                break;
            case 8:
                sx = w - 1 - y, sy = x;
                break;
        }
        return sy * w + sx;
    };
    // The turn is a permutation of the pixels: each of its cycles is moved round in place.
    uint8_t* pixels = image.rgba.data();
    const size_t count = w * h;
    std::vector<bool> moved(count);
    // In that 3 x 2 example, start 0 takes from 3, 3 from 1, and 1 closes the cycle with the saved
    // pixel. Indices 1 and 3 are then skipped, as a second round would move them again.
    for (size_t start = 0; start < count; ++start) {
        if (moved[start]) continue;
        uint32_t first;
        // Saved because the cycle's first copy overwrites it, while its last place still needs it.
        std::memcpy(&first, pixels + start * 4, 4);
        size_t to = start;
        while (true) {
            moved[to] = true;
            const size_t from = source(to);
            if (from == start) {
                std::memcpy(pixels + to * 4, &first, 4);
                break;
            }
            std::memcpy(pixels + to * 4, pixels + from * 4, 4);
            to = from;
        }
    }
    image.width = static_cast<int>(out_width);
    image.height = static_cast<int>(turned ? w : h);
}

}  // namespace convert
