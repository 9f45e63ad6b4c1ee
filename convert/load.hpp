// Reading any supported image file into a SourceImage, within fixed bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "convert/image.hpp"

namespace convert {

// No input file is read past this size.
constexpr size_t MAX_INPUT_BYTES = 256u * 1024 * 1024;
// Decoded size bounds, checked against the file's own header before anything is allocated:
// 64 megapixels is more than any phone camera gives, and 256 MB of decoded pixels.
constexpr size_t MAX_PIXELS = 64u * 1024 * 1024;
constexpr int MAX_SIDE = 32768;
// What a decoder may allocate for one image besides the decoded pixels themselves: any JPEG
// with colour subsampled (as cameras write them), or a PNM, TGA or BMP, of MAX_PIXELS fits; a
// progressive JPEG at full colour resolution or a GIF (whose decoders keep more per pixel) of
// that size does not.
constexpr size_t MAX_DECODE_BYTES = 8 * MAX_PIXELS + 16u * 1024 * 1024;

// The bounds one decode keeps to; the defaults are the tool's.
struct DecodeLimits {
    size_t pixels = MAX_PIXELS;
    int side = MAX_SIDE;
    size_t decoder_bytes = MAX_DECODE_BYTES;
};

// The whole file, if it is a regular file of at most MAX_INPUT_BYTES. Throws Error.
std::vector<uint8_t> ReadBoundedFile(const std::filesystem::path& path);

// Throws Error, naming the file, when a picture of that size would pass the decoded bounds.
void CheckDecodedSize(uint64_t width, uint64_t height, const std::string& name,
                      const DecodeLimits& limits = {});

// Reads a PNG (every colour type and depth; gamma and colour profiles are taken as sRGB),
// JPEG (turned upright by its EXIF orientation), GIF (its first frame), BMP, TGA or PNM.
// Throws Error whose message begins with the file's name and says what is wrong; a file whose
// pixels end before its header says they do, or that holds no pixel data at all, is
// "damaged or truncated". Every byte of the result comes from the file.
SourceImage LoadImage(const std::filesystem::path& path);

// The same for a file's bytes; name is used in messages.
SourceImage DecodeImage(std::span<const uint8_t> bytes, const std::string& name,
                        const DecodeLimits& limits = {});

struct ImageSize {
    int width = 0;
    int height = 0;
};

// The size an image file's header states, from its first bytes (the whole file is not needed);
// nothing when they do not say.
std::optional<ImageSize> PeekImageSize(std::span<const uint8_t> first_bytes);

}  // namespace convert
