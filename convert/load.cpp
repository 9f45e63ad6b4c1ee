// Image files in: PNG through libspng, every other format through stb_image.
#include "convert/load.hpp"

#include <stb_image.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "convert/exif.hpp"
#include "convert/png.hpp"

namespace convert {

namespace {

constexpr uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t JPEG_SIGNATURE[] = {0xFF, 0xD8};
constexpr uint8_t GIF_SIGNATURE[] = {'G', 'I', 'F', '8'};
constexpr uint8_t BMP_SIGNATURE[] = {'B', 'M'};
constexpr size_t BMP_FILE_SIZE_FIELD = 2;  // 32-bit little-endian: the whole file's size
constexpr int RGBA = 4;

template <size_t N>
bool StartsWith(std::span<const uint8_t> bytes, const uint8_t (&signature)[N]) {
    return bytes.size() >= N && std::memcmp(bytes.data(), signature, N) == 0;
}

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

SourceImage DecodeWithStb(std::span<const uint8_t> bytes, const std::string& name) {
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) throw Error(name + ": file too large");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    const bool known = StartsWith(bytes, JPEG_SIGNATURE) || StartsWith(bytes, GIF_SIGNATURE) ||
                       StartsWith(bytes, BMP_SIGNATURE);
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        if (known) throw Error(name + ": damaged or truncated: " + stbi_failure_reason());
        throw Error(name + ": not an image this tool reads (PNG, JPEG, GIF, BMP, TGA or PNM)");
    }
    // stb_image reads a short BMP's missing pixels as zero; its header says how long it is.
    if (StartsWith(bytes, BMP_SIGNATURE) && bytes.size() >= BMP_FILE_SIZE_FIELD + 4) {
        const uint8_t* f = &bytes[BMP_FILE_SIZE_FIELD];
        const uint32_t stated = f[0] | f[1] << 8 | f[2] << 16 | uint32_t{f[3]} << 24;
        if (stated > bytes.size())
            throw Error(name + ": truncated: " + std::to_string(bytes.size()) + " of " +
                        std::to_string(stated) + " bytes");
    }
    CheckDecodedSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), name);
    std::unique_ptr<stbi_uc, StbFree> pixels(
        stbi_load_from_memory(data, length, &width, &height, &channels, RGBA));
    if (!pixels) throw Error(name + ": damaged or truncated: " + stbi_failure_reason());
    SourceImage image;
    image.width = width;
    image.height = height;
    image.rgba.assign(pixels.get(), pixels.get() + image.Pixels() * RGBA);
    if (StartsWith(bytes, JPEG_SIGNATURE)) return Oriented(image, JpegOrientation(bytes));
    return image;
}

}  // namespace

std::vector<uint8_t> ReadBoundedFile(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) throw Error(path.string() + ": cannot open");
    if (!std::filesystem::is_regular_file(status))
        throw Error(path.string() + ": not a regular file");
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) throw Error(path.string() + ": cannot read: " + ec.message());
    if (size > MAX_INPUT_BYTES)
        throw Error(path.string() + ": " + std::to_string(size) + " bytes, more than the " +
                    std::to_string(MAX_INPUT_BYTES >> 20) + " MB this tool reads");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path.string() + ": cannot open");
    std::vector<uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (static_cast<uintmax_t>(in.gcount()) != size) throw Error(path.string() + ": read error");
    return bytes;
}

void CheckDecodedSize(uint64_t width, uint64_t height, const std::string& name) {
    if (width == 0 || height == 0) throw Error(name + ": the image has no pixels");
    if (width > MAX_SIDE || height > MAX_SIDE || width * height > MAX_PIXELS)
        throw Error(name + ": " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels, more than this tool decodes (" + std::to_string(MAX_PIXELS >> 20) +
                    " megapixels, " + std::to_string(MAX_SIDE) + " a side)");
}

SourceImage DecodeImage(std::span<const uint8_t> bytes, const std::string& name) {
    if (bytes.empty()) throw Error(name + ": empty file");
    if (StartsWith(bytes, PNG_SIGNATURE)) return DecodePng(bytes, name);
    return DecodeWithStb(bytes, name);
}

SourceImage LoadImage(const std::filesystem::path& path) {
    return DecodeImage(ReadBoundedFile(path), path.string());
}

}  // namespace convert
