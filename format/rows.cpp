// Row layouts: monochrome bits, bit planes and one byte per pixel, each raw or run-length coded.
#include "format/rows.hpp"

#include <algorithm>
#include <string>

#include "format/error.hpp"
#include "format/rle.hpp"

namespace format {
namespace {

constexpr int PIXELS_PER_BYTE = 8;
constexpr uint8_t LEFTMOST_BIT = 0x80;

void RequireUsable(const PictureSpec& spec) {
    if (auto problem = HeaderProblem(spec)) throw Error("picture header unusable: " + *problem);
}

size_t PackedLength(size_t pixels) { return (pixels + PIXELS_PER_BYTE - 1) / PIXELS_PER_BYTE; }

uint8_t PixelBit(size_t x) { return static_cast<uint8_t>(LEFTMOST_BIT >> (x % PIXELS_PER_BYTE)); }

// Highest index a pixel may hold: one byte per pixel caps it at 255.
int MaxIndex(const PictureSpec& spec) { return (1 << std::min(spec.bits_per_pixel, 8)) - 1; }

std::vector<uint8_t> RawRow(const PictureSpec& spec, std::span<const uint8_t> pixels) {
    switch (LayoutOf(spec)) {
        case PixelLayout::MONOCHROME: return PackMonochromeRow(pixels, UnitLength(spec));
        case PixelLayout::PLANAR: return PackPlanarRow(pixels, spec.bits_per_pixel);
        case PixelLayout::BYTE_PER_PIXEL: break;
    }
    if (pixels.size() > UnitLength(spec))
        throw Error("bytes per row " + std::to_string(spec.bytes_per_row) + " cannot hold " +
                    std::to_string(pixels.size()) + " pixels of one byte each");
    std::vector<uint8_t> row(UnitLength(spec), 0);
    std::copy(pixels.begin(), pixels.end(), row.begin());
    return row;
}

}  // namespace

int UnitsPerRow(const PictureSpec& spec) {
    return LayoutOf(spec) == PixelLayout::PLANAR ? spec.bits_per_pixel : 1;
}

size_t UnitLength(const PictureSpec& spec) {
    if (LayoutOf(spec) == PixelLayout::PLANAR) return PackedLength(static_cast<size_t>(spec.width));
    return static_cast<size_t>(spec.bytes_per_row);
}

size_t RawRowSize(const PictureSpec& spec) { return static_cast<size_t>(UnitsPerRow(spec)) * UnitLength(spec); }

int PixelsPerRow(const PictureSpec& spec) {
    if (LayoutOf(spec) == PixelLayout::BYTE_PER_PIXEL) return spec.bytes_per_row;
    return static_cast<int>(UnitLength(spec)) * PIXELS_PER_BYTE;
}

std::vector<uint8_t> PackMonochromeRow(std::span<const uint8_t> pixels, size_t bytes) {
    if (PackedLength(pixels.size()) > bytes)
        throw Error(std::to_string(pixels.size()) + " monochrome pixels do not fit in " + std::to_string(bytes) +
                    " bytes");
    std::vector<uint8_t> row(bytes, 0);
    for (size_t x = 0; x < pixels.size(); ++x)
        if (pixels[x] != 0) row[x / PIXELS_PER_BYTE] |= PixelBit(x);
    return row;
}

std::vector<uint8_t> PackPlanarRow(std::span<const uint8_t> indices, int planes) {
    if (planes < 2 || planes > 4) throw Error("a planar row has 2 to 4 planes, not " + std::to_string(planes));
    const size_t plane_length = PackedLength(indices.size());
    std::vector<uint8_t> row(plane_length * static_cast<size_t>(planes), 0);
    for (size_t x = 0; x < indices.size(); ++x) {
        if (indices[x] >> planes)
            throw Error("index " + std::to_string(indices[x]) + " at pixel " + std::to_string(x) +
                        " does not fit in " + std::to_string(planes) + " planes");
        for (int plane = 0; plane < planes; ++plane)
            if (indices[x] & (1 << plane)) row[plane * plane_length + x / PIXELS_PER_BYTE] |= PixelBit(x);
    }
    return row;
}

std::vector<uint8_t> EncodeRows(const PictureSpec& spec, std::span<const uint8_t> indices) {
    RequireUsable(spec);
    const size_t width = static_cast<size_t>(spec.width);
    if (indices.size() != width * static_cast<size_t>(spec.height))
        throw Error("the image holds " + std::to_string(indices.size()) + " pixels, not " +
                    std::to_string(spec.width) + " by " + std::to_string(spec.height));
    const int max_index = MaxIndex(spec);
    const auto beyond = std::find_if(indices.begin(), indices.end(), [&](uint8_t i) { return i > max_index; });
    if (beyond != indices.end()) {
        const size_t at = static_cast<size_t>(beyond - indices.begin());
        throw Error("index " + std::to_string(*beyond) + " at pixel (" + std::to_string(at % width) + ", " +
                    std::to_string(at / width) + ") does not fit in " + std::to_string(spec.bits_per_pixel) +
                    " bits per pixel");
    }
    const size_t unit_length = UnitLength(spec);
    std::vector<uint8_t> stored;
    stored.reserve(RawRowSize(spec) * static_cast<size_t>(spec.height));
    for (size_t y = 0; y < static_cast<size_t>(spec.height); ++y) {
        const std::vector<uint8_t> raw = RawRow(spec, indices.subspan(y * width, width));
        if (!IsRunLengthCoded(spec)) {
            stored.insert(stored.end(), raw.begin(), raw.end());
            continue;
        }
        for (size_t unit = 0; unit < raw.size(); unit += unit_length) {
            const std::vector<uint8_t> coded = EncodeUnit(std::span(raw).subspan(unit, unit_length));
            stored.insert(stored.end(), coded.begin(), coded.end());
        }
    }
    return stored;
}

RowExtent MeasureRows(const PictureSpec& spec, std::span<const uint8_t> rows) {
    RequireUsable(spec);
    RowExtent extent;
    const size_t unit_length = UnitLength(spec);
    const int units = UnitsPerRow(spec);
    for (int y = 0; y < spec.height; ++y) {
        size_t end = extent.size;
        if (IsRunLengthCoded(spec)) {
            for (int unit = 0; unit < units; ++unit) {
                const auto next = SkipUnit(rows, end, unit_length);
                if (!next) return extent;
                end = *next;
            }
        } else {
            if (rows.size() - extent.size < RawRowSize(spec)) return extent;
            end += RawRowSize(spec);
        }
        extent.row_sizes.push_back(end - extent.size);
        extent.size = end;
        ++extent.complete_rows;
    }
    return extent;
}

std::vector<uint8_t> DecodeRows(const PictureSpec& spec, std::span<const uint8_t> rows) {
    const RowExtent extent = MeasureRows(spec, rows);
    if (extent.complete_rows < spec.height)
        throw Error("the rows end inside row " + std::to_string(extent.complete_rows) + " of " +
                    std::to_string(spec.height) + " (counting from 0)");
    if (!IsRunLengthCoded(spec)) return std::vector<uint8_t>(rows.begin(), rows.begin() + extent.size);
    std::vector<uint8_t> decoded;
    decoded.reserve(RawRowSize(spec) * static_cast<size_t>(spec.height));
    const size_t units = static_cast<size_t>(UnitsPerRow(spec)) * static_cast<size_t>(spec.height);
    size_t position = 0;
    for (size_t unit = 0; unit < units; ++unit) {
        const std::vector<uint8_t> bytes = DecodeUnit(rows, position, UnitLength(spec));
        decoded.insert(decoded.end(), bytes.begin(), bytes.end());
    }
    return decoded;
}

IndexImage DecodePixels(const PictureSpec& spec, std::span<const uint8_t> rows) {
    const std::vector<uint8_t> decoded = DecodeRows(spec, rows);
    IndexImage image{PixelsPerRow(spec), spec.height, {}};
    if (LayoutOf(spec) == PixelLayout::BYTE_PER_PIXEL) {
        image.indices = decoded;
        return image;
    }
    const size_t unit_length = UnitLength(spec);
    const size_t pixels = static_cast<size_t>(image.width);
    image.indices.assign(pixels * static_cast<size_t>(image.height), 0);
    for (size_t y = 0; y < static_cast<size_t>(image.height); ++y) {
        const uint8_t* row = decoded.data() + y * RawRowSize(spec);
        for (int unit = 0; unit < UnitsPerRow(spec); ++unit)
            for (size_t x = 0; x < pixels; ++x)
                if (row[unit * unit_length + x / PIXELS_PER_BYTE] & PixelBit(x))
                    image.indices[y * pixels + x] |= static_cast<uint8_t>(1 << unit);
    }
    return image;
}

}  // namespace format
