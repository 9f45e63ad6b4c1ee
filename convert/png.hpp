// PNG files through libspng: sources and indexed pictures in, RGB screens out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "convert/image.hpp"
#include "convert/indexed_picture.hpp"
#include "convert/load.hpp"

namespace convert {

// Decodes any PNG: every colour type and bit depth, transparency as alpha. An indexed PNG also
// keeps its indices and palette. Throws Error, naming the file, for a damaged or oversized one.
SourceImage DecodePng(std::span<const uint8_t> bytes, const std::string& name,
                      const DecodeLimits& limits = {});

// Reads an indexed-colour PNG (bit depth 1, 2, 4 or 8) with its palette. bits_per_pixel is
// the PNG's bit depth. Throws Error, naming the file, for anything else.
IndexedPicture ReadIndexedPng(const std::filesystem::path& path);
// The same from a PNG file's bytes; messages name the file as `name`.
IndexedPicture DecodeIndexedPng(std::span<const uint8_t> png, const std::string& name);

// Encodes 8-bit RGB pixels, row after row, as a PNG file's bytes.
std::vector<uint8_t> EncodeRgbPng(int width, int height, const std::vector<uint8_t>& rgb);

// Reads any PNG as 8-bit RGB.
std::vector<uint8_t> ReadRgbPng(const std::filesystem::path& path, int& width, int& height);

}  // namespace convert
