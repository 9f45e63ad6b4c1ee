// Range rules for the header fields that the viewer reads.
#include "format/picture_spec.hpp"

#include <cstddef>
#include <cstdint>

#include "format/hex.hpp"

namespace format {
namespace {

// Tests a PictureSpec's sizes, depth and compression against the ranges of signed 16-bit header
// fields. HeaderProblem stops at the first value out of range, so a caller learns of one problem
// at a time; Describe gives that field's name, value, image offset and accepted range.
constexpr size_t FieldOffset(size_t offset_in_header) { return picture::HEADER_OFFSET + offset_in_header; }

std::string Describe(const char* name, int value, size_t offset_in_header, const char* rule) {
    return std::string(name) + " is " + std::to_string(value) + " at image offset " +
           Hex(FieldOffset(offset_in_header)) + "; the format takes " + rule;
}

}  // namespace

std::optional<std::string> HeaderProblem(const PictureSpec& spec) {
    using picture::PictureHeader;
    if (spec.width < 1 || spec.width > FIELD_MAX)
        return Describe("width", spec.width, offsetof(PictureHeader, width), "1 to 32767");
    if (spec.height < 1 || spec.height > FIELD_MAX)
        return Describe("height", spec.height, offsetof(PictureHeader, height), "1 to 32767");
    if (spec.bits_per_pixel < 1 || spec.bits_per_pixel > FIELD_MAX)
        return Describe("bits per pixel", spec.bits_per_pixel, offsetof(PictureHeader, bits_per_pixel),
                        "1 to 32767");
    // The layout is asked for only once bits_per_pixel is known to be in range. A planar picture
    // passes with any row length, even 0.
    if (LayoutOf(spec) != PixelLayout::PLANAR && (spec.bytes_per_row < 1 || spec.bytes_per_row > FIELD_MAX))
        return Describe("bytes per row", spec.bytes_per_row, offsetof(PictureHeader, bytes_per_row),
                        "1 to 32767");
    // Negative values pass too: -32768 is accepted, 32768 is not.
    if (spec.compression < INT16_MIN || spec.compression > INT16_MAX)
        return Describe("compression", spec.compression, offsetof(PictureHeader, compression),
                        "a signed 16-bit value");
    return std::nullopt;
}

}  // namespace format
