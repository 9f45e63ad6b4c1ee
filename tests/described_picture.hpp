// Test support: a picture header built from its figures, for tests that need no real picture.
#pragma once

#include <optional>

#include "contract/pixel_layout.hpp"
#include "format/executable.hpp"

namespace testing_support {

// A picture header with no rows' worth of meaning: width x height at the given depth, rows of
// the size the depth gives unless bytes_per_row says otherwise.
inline format::PictureDescription Described(int width, int height, int bits, int compression = 1,
                                            std::optional<int> bytes_per_row = std::nullopt) {
    format::PictureDescription pic;
    pic.width = width;
    pic.height = height;
    pic.bits_per_pixel = bits;
    pic.bytes_per_row = bytes_per_row ? *bytes_per_row : picture::BytesPerRow(width, bits);
    pic.compression = compression;
    pic.signature = "test";
    return pic;
}

}  // namespace testing_support
