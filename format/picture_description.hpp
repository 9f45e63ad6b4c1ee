// A picture's header values and palette: what the generator writes into the header area.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "contract/load_image.hpp"
#include "contract/pixel_layout.hpp"
#include "contract/run_length.hpp"

namespace format {

constexpr int FIELD_MAX = 32767;  // width, height and bytes per row are positive 16-bit values
constexpr size_t SIGNATURE_MAX_LENGTH = picture::SIGNATURE_SIZE - 1;  // room for the NUL

struct PictureDescription {
    int width = 0;
    int height = 0;
    int bytes_per_row = 0;  // row length for monochrome and one-byte-per-pixel; planar ignores it
    int bits_per_pixel = 0;
    int compression = 0;  // picture::COMPRESSION_RLE, or raw for any other value
    std::array<uint8_t, picture::PALETTE_SIZE> palette{};
    std::string signature;  // generator name and version, at most SIGNATURE_MAX_LENGTH bytes
    std::array<uint16_t, 3> reserved_words{0, 0, 0};

    bool operator==(const PictureDescription&) const = default;
};

using picture::PixelLayout;

// Bits per pixel is checked to be 1 to 32767 (HeaderProblem) before the layout matters.
inline PixelLayout LayoutOf(const PictureDescription& pic) {
    return picture::LayoutOf(static_cast<int16_t>(pic.bits_per_pixel));
}

inline bool IsRunLengthCoded(const PictureDescription& pic) {
    return pic.compression == picture::COMPRESSION_RLE;
}

// The first field that puts the picture outside the format, named with its image offset;
// nothing when width, height, bytes per row, bits per pixel and compression are all usable.
std::optional<std::string> HeaderProblem(const PictureDescription& pic);

}  // namespace format
