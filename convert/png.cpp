// PNG reading and writing with libspng.
#include "convert/png.hpp"

#include <spng.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace convert {

namespace {

struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(path.string() + ": cannot open");
    return {std::istreambuf_iterator<char>(in), {}};
}

void Check(int status, const std::filesystem::path& path, const char* what) {
    if (status) throw Error(path.string() + ": " + what + ": " + spng_strerror(status));
}

Context Decoder(std::span<const uint8_t> data, const std::filesystem::path& path, spng_ihdr& ihdr) {
    Context ctx(spng_ctx_new(0));
    if (!ctx) throw Error("out of memory");
    Check(spng_set_png_buffer(ctx.get(), data.data(), data.size()), path, "not a PNG file");
    Check(spng_get_ihdr(ctx.get(), &ihdr), path, "not a PNG file");
    return ctx;
}

}  // namespace

IndexedPicture ReadIndexedPng(const std::filesystem::path& path) {
    return DecodeIndexedPng(ReadFile(path), path.string());
}

IndexedPicture DecodeIndexedPng(std::span<const uint8_t> data, const std::string& name) {
    const std::filesystem::path path = name;
    spng_ihdr ihdr{};
    Context ctx = Decoder(data, path, ihdr);
    if (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED)
        throw Error(path.string() +
                    ": not an indexed-colour PNG (this tool keeps a PNG's own "
                    "palette; save the image with a palette of at most 256 colours)");
    spng_plte plte{};
    Check(spng_get_plte(ctx.get(), &plte), path, "no palette");

    IndexedPicture picture;
    picture.width = static_cast<int>(ihdr.width);
    picture.height = static_cast<int>(ihdr.height);
    picture.bits_per_pixel = ihdr.bit_depth;
    for (uint32_t i = 0; i < plte.n_entries && i < 256; ++i) {
        picture.palette[i * 3 + 0] = plte.entries[i].red;
        picture.palette[i * 3 + 1] = plte.entries[i].green;
        picture.palette[i * 3 + 2] = plte.entries[i].blue;
    }

    // Decode with the PNG's own packing, then unpack to one index per pixel.
    size_t size = 0;
    Check(spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size), path, "cannot decode");
    std::vector<uint8_t> packed(size);
    Check(spng_decode_image(ctx.get(), packed.data(), size, SPNG_FMT_PNG, 0), path,
          "cannot decode");
    size_t stride = size / ihdr.height;
    int depth = ihdr.bit_depth;
    picture.indices.resize(static_cast<size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        const uint8_t* row = packed.data() + static_cast<size_t>(y) * stride;
        for (int x = 0; x < picture.width; ++x) {
            int bit = x * depth;
            int shift = 8 - depth - (bit % 8);
            uint8_t index = static_cast<uint8_t>((row[bit / 8] >> shift) & ((1 << depth) - 1));
            if (index >= plte.n_entries)
                throw Error(path.string() + ": pixel (" + std::to_string(x) + ", " +
                            std::to_string(y) + ") uses palette entry " + std::to_string(index) +
                            ", beyond the palette's " + std::to_string(plte.n_entries));
            picture.indices[static_cast<size_t>(y) * picture.width + x] = index;
        }
    }
    return picture;
}

std::vector<uint8_t> ReadRgbPng(const std::filesystem::path& path, int& width, int& height) {
    std::vector<uint8_t> data = ReadFile(path);
    spng_ihdr ihdr{};
    Context ctx = Decoder(data, path, ihdr);
    size_t size = 0;
    Check(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size), path, "cannot decode");
    std::vector<uint8_t> rgb(size);
    Check(spng_decode_image(ctx.get(), rgb.data(), size, SPNG_FMT_RGB8, SPNG_DECODE_TRNS), path,
          "cannot decode");
    width = static_cast<int>(ihdr.width);
    height = static_cast<int>(ihdr.height);
    return rgb;
}

std::vector<uint8_t> EncodeRgbPng(int width, int height, const std::vector<uint8_t>& rgb) {
    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) throw Error("out of memory");
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(width);
    ihdr.height = static_cast<uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    const std::filesystem::path what = "PNG";
    Check(spng_set_ihdr(ctx.get(), &ihdr), what, "cannot encode");
    Check(spng_encode_image(ctx.get(), rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE),
          what, "cannot encode");
    size_t length = 0;
    int status = 0;
    std::unique_ptr<void, decltype(&free)> buffer(spng_get_png_buffer(ctx.get(), &length, &status),
                                                  &free);
    Check(status, what, "cannot encode");
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer.get());
    return std::vector<uint8_t>(bytes, bytes + length);
}

}  // namespace convert
