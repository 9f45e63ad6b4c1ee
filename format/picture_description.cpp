// Range rules for the header fields that the viewer reads.
#include "format/picture_description.hpp"

#include <cstddef>
#include <cstdint>

#include "format/hex.hpp"

namespace format {
namespace {

// Checks the numeric header fields of a picture and words the first one that is out of range.
// HeaderProblem tests them in a fixed order and returns at the first failure; Describe builds the
// message, turning the field's place in the header struct into an image offset. Palette, signature
// and reserved words are not looked at.
constexpr size_t FieldOffset(size_t offset_in_header) {
    return picture::HEADER_OFFSET + offset_in_header;
}

std::string Describe(const char* name, int value, size_t offset_in_header, const char* rule) {
    return std::string(name) + " is " + std::to_string(value) + " at image offset " +
           Hex(FieldOffset(offset_in_header)) + "; the format takes " + rule;
}

}  // namespace

std::optional<std::string> HeaderProblem(const PictureDescription& pic) {
    using picture::PictureHeader;
    if (pic.width < 1 || pic.width > FIELD_MAX)
        return Describe("width", pic.width, offsetof(PictureHeader, width), "1 to 32767");
    if (pic.height < 1 || pic.height > FIELD_MAX)
        return Describe("height", pic.height, offsetof(PictureHeader, height), "1 to 32767");
    // Must come before the layout test: LayoutOf narrows this value to 16 bits, so 65537 would be
    // taken for 1.
    if (pic.bits_per_pixel < 1 || pic.bits_per_pixel > FIELD_MAX)
        return Describe("bits per pixel", pic.bits_per_pixel,
                        offsetof(PictureHeader, bits_per_pixel), "1 to 32767");
    // A planar picture passes with any value here, even 0.
    if (LayoutOf(pic) != PixelLayout::PLANAR &&
        (pic.bytes_per_row < 1 || pic.bytes_per_row > FIELD_MAX))
        return Describe("bytes per row", pic.bytes_per_row, offsetof(PictureHeader, bytes_per_row),
                        "1 to 32767");
    if (pic.compression < INT16_MIN || pic.compression > INT16_MAX)
        return Describe("compression", pic.compression, offsetof(PictureHeader, compression),
                        "a signed 16-bit value");
    return std::nullopt;
}

}  // namespace format
