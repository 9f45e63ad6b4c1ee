// Row layouts: monochrome bits, bit planes and one byte per pixel, each raw or run-length coded.
#include "format/rows.hpp"

#include <algorithm>
#include <cstddef>
#include <string>

#include "format/error.hpp"
#include "format/rle.hpp"

namespace format {
namespace {

// Turns pixel indices into stored rows and back. Encoding checks the whole image, packs each row
// to its raw form, then stores it as it is or codes it unit by unit; decoding measures the stored
// rows first, expands them to raw rows and then gathers the bits into indices. A unit is a whole
// row, or one plane of a planar row, and UnitsPerRow and UnitLength give both directions the same
// split. The public entry points reject an unusable header before they rely on those sizes.
constexpr int PIXELS_PER_BYTE = 8;
constexpr uint8_t LEFTMOST_BIT = 0x80;

void RequireUsable(const PictureDescription& pic) {
    if (auto problem = HeaderProblem(pic)) throw Error("picture header unusable: " + *problem);
}

// Rounds up to whole bytes: 9 pixels give (9 + 7) / 8 = 2.
size_t PackedLength(size_t pixels) { return (pixels + PIXELS_PER_BYTE - 1) / PIXELS_PER_BYTE; }

// Pixel 10 lies in byte 1 and has the mask 0x80 >> 2 = 0x20.
uint8_t PixelBit(size_t x) { return static_cast<uint8_t>(LEFTMOST_BIT >> (x % PIXELS_PER_BYTE)); }

// Highest index a pixel may hold: one byte per pixel caps it at 255.
int MaxIndex(const PictureDescription& pic) { return (1 << std::min(pic.bits_per_pixel, 8)) - 1; }

std::vector<uint8_t> RawRow(const PictureDescription& pic, std::span<const uint8_t> pixels) {
    switch (LayoutOf(pic)) {
        case PixelLayout::MONOCHROME:
            return PackMonochromeRow(pixels, UnitLength(pic));
        case PixelLayout::PLANAR:
            return PackPlanarRow(pixels, pic.bits_per_pixel);
        case PixelLayout::BYTE_PER_PIXEL:
            break;
    }
    if (pixels.size() > UnitLength(pic))
        throw Error("bytes per row " + std::to_string(pic.bytes_per_row) + " cannot hold " +
                    std::to_string(pixels.size()) + " pixels of one byte each");
    // A row length above the pixel count leaves zero padding at the end of the row.
    std::vector<uint8_t> row(UnitLength(pic), 0);
    std::copy(pixels.begin(), pixels.end(), row.begin());
    return row;
}

}  // namespace

int UnitsPerRow(const PictureDescription& pic) {
    return LayoutOf(pic) == PixelLayout::PLANAR ? pic.bits_per_pixel : 1;
}

// Planar rows take their length from the width; the other layouts take bytes_per_row as given,
// padding included.
size_t UnitLength(const PictureDescription& pic) {
    if (LayoutOf(pic) == PixelLayout::PLANAR)
        return picture::PlaneRowLength(static_cast<int16_t>(pic.width));
    return static_cast<size_t>(pic.bytes_per_row);
}

size_t RawRowSize(const PictureDescription& pic) {
    return static_cast<size_t>(UnitsPerRow(pic)) * UnitLength(pic);
}

// Counts padding as pixels, so the result can exceed the width: a monochrome row of 4 bytes gives
// 32 even when the picture is 30 wide.
int PixelsPerRow(const PictureDescription& pic) {
    if (LayoutOf(pic) == PixelLayout::BYTE_PER_PIXEL) return pic.bytes_per_row;
    return static_cast<int>(UnitLength(pic)) * PIXELS_PER_BYTE;
}

std::vector<uint8_t> PackMonochromeRow(std::span<const uint8_t> pixels, size_t bytes) {
    // Only too many pixels are an error; spare bytes stay zero. Any nonzero pixel sets its bit.
    if (PackedLength(pixels.size()) > bytes)
        throw Error(std::to_string(pixels.size()) + " monochrome pixels do not fit in " +
                    std::to_string(bytes) + " bytes");
    std::vector<uint8_t> row(bytes, 0);
    for (size_t x = 0; x < pixels.size(); ++x)
        if (pixels[x] != 0) row[x / PIXELS_PER_BYTE] |= PixelBit(x);
    return row;
}

// Planes follow one another within the row, plane 0 holding the lowest bit of each index. With 3
// planes, index 5 (binary 101) sets its pixel's bit in planes 0 and 2 and leaves plane 1 clear.
std::vector<uint8_t> PackPlanarRow(std::span<const uint8_t> indices, int planes) {
    if (planes < 2 || planes > 4)
        throw Error("a planar row has 2 to 4 planes, not " + std::to_string(planes));
    const size_t plane_length = PackedLength(indices.size());
    std::vector<uint8_t> row(plane_length * static_cast<size_t>(planes), 0);
    for (size_t x = 0; x < indices.size(); ++x) {
        // Any bit left after the shift has no plane to go to: with 3 planes, 7 passes and 8 is
        // refused.
        if (indices[x] >> planes)
            throw Error("index " + std::to_string(indices[x]) + " at pixel " + std::to_string(x) +
                        " does not fit in " + std::to_string(planes) + " planes");
        for (int plane = 0; plane < planes; ++plane)
            if (indices[x] & (1 << plane))
                row[static_cast<size_t>(plane) * plane_length + x / PIXELS_PER_BYTE] |= PixelBit(x);
    }
    return row;
}

std::vector<uint8_t> EncodeRows(const PictureDescription& pic, std::span<const uint8_t> indices) {
    RequireUsable(pic);
    const size_t width = static_cast<size_t>(pic.width);
    if (indices.size() != width * static_cast<size_t>(pic.height))
        throw Error("the image holds " + std::to_string(indices.size()) + " pixels, not " +
                    std::to_string(pic.width) + " by " + std::to_string(pic.height));
    // 4 bits per pixel allow indices up to 15; from 8 bits on the limit is 255, which no uint8_t
    // exceeds.
    const int max_index = MaxIndex(pic);
    const auto beyond =
        std::find_if(indices.begin(), indices.end(), [&](uint8_t i) { return i > max_index; });
    if (beyond != indices.end()) {
        // The flat position becomes column and row: in a picture 10 wide, position 25 is pixel (5,
        // 2).
        const size_t at = static_cast<size_t>(beyond - indices.begin());
        throw Error("index " + std::to_string(*beyond) + " at pixel (" +
                    std::to_string(at % width) + ", " + std::to_string(at / width) +
                    ") does not fit in " + std::to_string(pic.bits_per_pixel) + " bits per pixel");
    }
    const size_t unit_length = UnitLength(pic);
    std::vector<uint8_t> stored;
    // Exact for raw rows, only an estimate for coded ones.
    stored.reserve(RawRowSize(pic) * static_cast<size_t>(pic.height));
    for (size_t y = 0; y < static_cast<size_t>(pic.height); ++y) {
        const std::vector<uint8_t> raw = RawRow(pic, indices.subspan(y * width, width));
        if (!IsRunLengthCoded(pic)) {
            stored.insert(stored.end(), raw.begin(), raw.end());
            continue;
        }
        // Each plane is coded on its own, so no run crosses from one plane or row into the next.
        // The step needs raw.size() to be a multiple of unit_length, so the plane length
        // PackPlanarRow uses must agree with UnitLength.
        for (size_t unit = 0; unit < raw.size(); unit += unit_length) {
            const std::vector<uint8_t> coded =
                EncodeUnit(std::span(raw).subspan(unit, unit_length));
            stored.insert(stored.end(), coded.begin(), coded.end());
        }
    }
    return stored;
}

// Finds how many whole rows the data holds without decoding them into memory. Short data is no
// error here: the extent then covers just the rows before the incomplete one, and DecodeRows
// decides what that means. Bytes after the last row are left out of the extent.
RowExtent MeasureRows(const PictureDescription& pic, std::span<const uint8_t> rows) {
    RequireUsable(pic);
    RowExtent extent;
    const size_t unit_length = UnitLength(pic);
    const int units = UnitsPerRow(pic);
    for (int y = 0; y < pic.height; ++y) {
        // A local end keeps a row that breaks off in a later plane from being counted in part.
        size_t end = extent.size;
        if (IsRunLengthCoded(pic)) {
            for (int unit = 0; unit < units; ++unit) {
                const auto next = SkipUnit(rows, end, unit_length);
                if (!next) return extent;
                end = *next;
            }
        } else {
            // The subtraction cannot wrap, since extent.size covers only bytes already found
            // within rows.
            if (rows.size() - extent.size < RawRowSize(pic)) return extent;
            end += RawRowSize(pic);
        }
        extent.row_sizes.push_back(end - extent.size);
        extent.size = end;
        ++extent.complete_rows;
    }
    return extent;
}

std::vector<uint8_t> DecodeRows(const PictureDescription& pic, std::span<const uint8_t> rows) {
    const RowExtent extent = MeasureRows(pic, rows);
    // Checked before any decoding, so the message can name the row and the unit loop below runs
    // over data known to be complete.
    if (extent.complete_rows < pic.height)
        throw Error("the rows end inside row " + std::to_string(extent.complete_rows) + " of " +
                    std::to_string(pic.height) + " (counting from 0)");
    // Raw rows need no decoding; the copy stops at the measured end, leaving out trailing bytes.
    if (!IsRunLengthCoded(pic))
        return std::vector<uint8_t>(rows.begin(),
                                    rows.begin() + static_cast<std::ptrdiff_t>(extent.size));
    std::vector<uint8_t> decoded;
    decoded.reserve(RawRowSize(pic) * static_cast<size_t>(pic.height));
    // A picture of 200 rows with 4 planes has 800 units, which lie back to back; DecodeUnit moves
    // position from one to the next.
    const size_t units = static_cast<size_t>(UnitsPerRow(pic)) * static_cast<size_t>(pic.height);
    size_t position = 0;
    for (size_t unit = 0; unit < units; ++unit) {
        const std::vector<uint8_t> bytes = DecodeUnit(rows, position, UnitLength(pic));
        decoded.insert(decoded.end(), bytes.begin(), bytes.end());
    }
    return decoded;
}

IndexImage DecodePixels(const PictureDescription& pic, std::span<const uint8_t> rows) {
    const std::vector<uint8_t> decoded = DecodeRows(pic, rows);
    // The image is as wide as the stored rows, padding included, not cut to pic.width.
    IndexImage image{PixelsPerRow(pic), pic.height, {}};
    // Here the decoded bytes already are the indices, one per pixel.
    if (LayoutOf(pic) == PixelLayout::BYTE_PER_PIXEL) {
        image.indices = decoded;
        return image;
    }
    const size_t unit_length = UnitLength(pic);
    const size_t pixels = static_cast<size_t>(image.width);
    // Must start at zero, because the loop below only sets bits.
    image.indices.assign(pixels * static_cast<size_t>(image.height), 0);
    for (size_t y = 0; y < static_cast<size_t>(image.height); ++y) {
        const uint8_t* row = decoded.data() + y * RawRowSize(pic);
        // Unit n supplies bit n of each index, the reverse of PackPlanarRow: bits set in planes 0
        // and 2 give 1 + 4 = 5. A monochrome row has unit 0 alone, so its indices are 0 or 1.
        for (int unit = 0; unit < UnitsPerRow(pic); ++unit)
            for (size_t x = 0; x < pixels; ++x)
                if (row[static_cast<size_t>(unit) * unit_length + x / PIXELS_PER_BYTE] &
                    PixelBit(x))
                    image.indices[y * pixels + x] |= static_cast<uint8_t>(1 << unit);
    }
    return image;
}

}  // namespace format
