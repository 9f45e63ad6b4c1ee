// How the stored rows hold pixels: units per row, bit packing, and whole-picture encode/decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "format/picture_description.hpp"

namespace format {

// Units per row: the plane count for planar pictures, otherwise one.
int UnitsPerRow(const PictureDescription& pic);
// Decoded length of one unit: (width + 7) / 8 for planar pictures, otherwise bytes per row.
size_t UnitLength(const PictureDescription& pic);
// Length of one raw row, all units together.
size_t RawRowSize(const PictureDescription& pic);
// Pixels in one decoded row, bits and bytes past the width included.
int PixelsPerRow(const PictureDescription& pic);

// Eight pixels per byte, bit 7 leftmost; a nonzero pixel sets its bit. Bytes past the pixels
// stay zero. Throws Error when the pixels need more than `bytes` bytes.
std::vector<uint8_t> PackMonochromeRow(std::span<const uint8_t> pixels, size_t bytes);
// One plane row per plane, plane 0 first, each (pixels + 7) / 8 bytes packed like a
// monochrome row; plane p holds bit p of each index. Throws Error for an index of more bits.
std::vector<uint8_t> PackPlanarRow(std::span<const uint8_t> indices, int planes);

// Stored rows for a width by height image of palette indices, top row first, coded raw or
// run-length as the compression field says. Throws Error for unusable header values or an
// index beyond the bits per pixel.
std::vector<uint8_t> EncodeRows(const PictureDescription& pic, std::span<const uint8_t> indices);

// How far stored rows reach: the rows wholly present (up to the height) and each one's size.
struct RowExtent {
    int complete_rows = 0;
    size_t size = 0;                // bytes taken by the complete rows
    std::vector<size_t> row_sizes;  // stored size of each complete row, top row first
};
RowExtent MeasureRows(const PictureDescription& pic, std::span<const uint8_t> rows);

// The decoded rows, height times RawRowSize bytes: units decoded and laid end to end.
// Throws Error when the rows are incomplete; bytes after the last row are ignored.
std::vector<uint8_t> DecodeRows(const PictureDescription& pic, std::span<const uint8_t> rows);

// A picture as palette indices, one byte per pixel, row after row.
struct IndexImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices;

    bool operator==(const IndexImage&) const = default;
};
// The pixel values the stored rows hold, PixelsPerRow wide, so pixels that the rows carry past
// the width are kept: the viewer draws them too. Throws Error when the rows are incomplete.
IndexImage DecodePixels(const PictureDescription& pic, std::span<const uint8_t> rows);

}  // namespace format
