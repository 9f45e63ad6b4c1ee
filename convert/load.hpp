// Reading any supported image file into a SourceImage, within fixed bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// The whole file, if it is a regular file of at most MAX_INPUT_BYTES. Throws Error.
std::vector<uint8_t> ReadBoundedFile(const std::filesystem::path& path);

// Throws Error, naming the file, when a picture of that size would pass the decoded bounds.
void CheckDecodedSize(uint64_t width, uint64_t height, const std::string& name);

// Reads a PNG (every colour type and depth; gamma and colour profiles are taken as sRGB),
// JPEG (turned upright by its EXIF orientation), GIF (its first frame), BMP, TGA or PNM.
// Throws Error whose message begins with the file's name and says what is wrong.
SourceImage LoadImage(const std::filesystem::path& path);

// The same for a file's bytes; name is used in messages.
SourceImage DecodeImage(std::span<const uint8_t> bytes, const std::string& name);

}  // namespace convert
