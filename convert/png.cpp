// PNG reading and writing with libspng.
#include "convert/png.hpp"

#include <spng.h>

#include <algorithm>
#include <memory>

#include "convert/load.hpp"

namespace convert {

namespace {

// Each read starts in Decoder, which wraps the file's bytes in a libspng context and checks the
// header and dimensions before a pixel is decoded. Where indices are kept, DecodeIndexed takes the
// palette and UnpackIndices one index per pixel; otherwise DecodeInto has libspng expand the
// pixels to RGBA or RGB. The encoder runs a context the other way, from RGB bytes to a file in
// memory. libspng's status codes become Errors through Check. A decoding context reads the
// caller's bytes in place, so they must outlive it.
struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// Zero is libspng's success; other values throw, with the library's own text after ours.
void Check(int status, const std::filesystem::path& path, const char* what) {
    if (status) throw Error(path.string() + ": " + what + ": " + spng_strerror(status));
}

// Text and other ancillary chunks are held to this size, so that a compressed text chunk
// cannot inflate without bound.
constexpr size_t MAX_CHUNK_BYTES = 4u * 1024 * 1024;

// A file that begins with the PNG signature and still cannot be read is a damaged PNG.
constexpr const char* DAMAGED = "damaged or truncated PNG file";

// The decoder's pixels, or an Error: a decode that fails hands on nothing it wrote.
void DecodeInto(const Context& ctx, std::vector<uint8_t>& out, int format, int flags,
                const std::string& name) {
    // The size depends on the output format asked for, so libspng works it out from the header and
    // the same format goes to both calls.
    size_t size = 0;
    Check(spng_decoded_image_size(ctx.get(), format, &size), name, DAMAGED);
    out.resize(size);
    const int status = spng_decode_image(ctx.get(), out.data(), size, format, flags);
    if (status) {
        out.clear();
        Check(status, name, DAMAGED);
    }
}

// Fills ihdr as well as returning the context, which borrows data rather than copying it.
Context Decoder(std::span<const uint8_t> data, const std::filesystem::path& path, spng_ihdr& ihdr,
                const DecodeLimits& limits = {}) {
    Context ctx(spng_ctx_new(0));
    if (!ctx) throw Error("out of memory");
    spng_set_chunk_limits(ctx.get(), MAX_CHUNK_BYTES, MAX_CHUNK_BYTES);
    // This only picks the wording of the errors below; the length test comes first so that an
    // empty or very short file is not indexed.
    const bool signed_png = data.size() >= 8 && data[0] == 0x89 && data[1] == 'P';
    const char* what = signed_png ? DAMAGED : "not a PNG file";
    Check(spng_set_png_buffer(ctx.get(), data.data(), data.size()), path, what);
    Check(spng_get_ihdr(ctx.get(), &ihdr), path, what);
    // Comes before any pixel buffer is allocated, since a tiny file can declare enormous
    // dimensions.
    CheckDecodedSize(ihdr.width, ihdr.height, path.string(), limits);
    return ctx;
}

}  // namespace

namespace {

// Decodes an indexed PNG with its own packing and unpacks it to one index per pixel.
std::vector<uint8_t> UnpackIndices(const Context& ctx, const spng_ihdr& ihdr, uint32_t entries,
                                   const std::string& name) {
    std::vector<uint8_t> packed;
    DecodeInto(ctx, packed, SPNG_FMT_PNG, 0, name);
    const size_t size = packed.size();
    // Each packed row is padded to whole bytes: 10 pixels of 2 bits take 20 bits, so 3 bytes.
    const size_t stride = size / ihdr.height;
    const int depth = ihdr.bit_depth;
    const int width = static_cast<int>(ihdr.width);
    std::vector<uint8_t> indices(static_cast<size_t>(width) * ihdr.height);
    for (uint32_t y = 0; y < ihdr.height; ++y) {
        const uint8_t* row = packed.data() + static_cast<size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel sits in a byte's highest bits. At depth 2, x = 5 starts at bit
            // 10: byte 1, shift 8 - 2 - 2 = 4, mask 3. At depth 8 the shift is 0 and the mask 255.
            int bit = x * depth;
            int shift = 8 - depth - (bit % 8);
            uint8_t index = static_cast<uint8_t>((row[bit / 8] >> shift) & ((1 << depth) - 1));
            // The bit depth can express more indices than the palette has entries: with 10 entries
            // at depth 4, indices 10 to 15 are refused here.
            if (index >= entries)
                throw Error(name + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                            ") uses palette entry " + std::to_string(index) +
                            ", beyond the palette's " + std::to_string(entries));
            indices[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] = index;
        }
    }
    return indices;
}

IndexedPicture DecodeIndexed(const Context& ctx, const spng_ihdr& ihdr, const std::string& name) {
    spng_plte plte{};
    // The palette is fetched before the pixels because its entry count is what UnpackIndices
    // checks them against.
    Check(spng_get_plte(ctx.get(), &plte), name, DAMAGED);
    IndexedPicture picture;
    picture.width = static_cast<int>(ihdr.width);
    picture.height = static_cast<int>(ihdr.height);
    picture.bits_per_pixel = ihdr.bit_depth;
    for (uint32_t i = 0; i < plte.n_entries && i < 256; ++i) {
        picture.palette[i * 3 + 0] = plte.entries[i].red;
        picture.palette[i * 3 + 1] = plte.entries[i].green;
        picture.palette[i * 3 + 2] = plte.entries[i].blue;
    }
    picture.indices = UnpackIndices(ctx, ihdr, plte.n_entries, name);
    return picture;
}

}  // namespace

IndexedPicture ReadIndexedPng(const std::filesystem::path& path) {
    // The temporary holding the file's bytes lives until the full expression ends, after the
    // decoder's context is gone.
    return DecodeIndexedPng(ReadBoundedFile(path), path.string());
}

IndexedPicture DecodeIndexedPng(std::span<const uint8_t> png, const std::string& name) {
    spng_ihdr ihdr{};
    Context ctx = Decoder(png, name, ihdr);
    if (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED)
        throw Error(name + ": not an indexed-colour PNG");
    return DecodeIndexed(ctx, ihdr, name);
}

SourceImage DecodePng(std::span<const uint8_t> bytes, const std::string& name,
                      const DecodeLimits& limits) {
    spng_ihdr ihdr{};
    Context ctx = Decoder(bytes, name, ihdr, limits);
    SourceImage image;
    image.width = static_cast<int>(ihdr.width);
    image.height = static_cast<int>(ihdr.height);
    if (ihdr.color_type != SPNG_COLOR_TYPE_INDEXED) {
        // Grey, truecolour, with or without alpha, any depth: 16-bit samples come down to 8.
        DecodeInto(ctx, image.rgba, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS, name);
        return image;
    }
    // The pixels are decoded once, as indices, and the RGBA is built from them here, so the two
    // agree.
    IndexedPicture indexed = DecodeIndexed(ctx, ihdr, name);
    spng_trns trns{};
    // A failure here is not an error: without transparency data each pixel becomes opaque.
    const bool has_trns = spng_get_trns(ctx.get(), &trns) == 0;
    image.rgba.resize(image.Pixels() * 4);
    for (size_t i = 0; i < image.Pixels(); ++i) {
        const uint8_t index = indexed.indices[i];
        std::copy_n(&indexed.palette[index * 3], 3, &image.rgba[i * 4]);
        // The transparency list may be shorter than the palette. With 2 alphas for 4 colours,
        // indices 0 and 1 take theirs while 2 and 3 get 0xFF.
        image.rgba[i * 4 + 3] =
            has_trns && index < trns.n_type3_entries ? trns.type3_alpha[index] : 0xFF;
    }
    // Moved only now, as the loop above still reads its indices and palette.
    image.indexed = std::move(indexed);
    return image;
}

std::vector<uint8_t> ReadRgbPng(const std::filesystem::path& path, int& width, int& height) {
    // Declared before ctx, so it is destroyed after the context that reads from it.
    std::vector<uint8_t> data = ReadBoundedFile(path);
    spng_ihdr ihdr{};
    Context ctx = Decoder(data, path, ihdr);
    std::vector<uint8_t> rgb;
    DecodeInto(ctx, rgb, SPNG_FMT_RGB8, SPNG_DECODE_TRNS, path.string());
    // Set only once decoding has succeeded; after an Error the caller's width and height are
    // unchanged.
    width = static_cast<int>(ihdr.width);
    height = static_cast<int>(ihdr.height);
    return rgb;
}

// rgb must hold width * height * 3 bytes, rows without padding.
std::vector<uint8_t> EncodeRgbPng(int width, int height, const std::vector<uint8_t>& rgb) {
    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) throw Error("out of memory");
    // Has libspng collect the output in memory of its own, which spng_get_png_buffer hands over
    // below; it must be set before encoding.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    // Screens are small and flat: one filter and deflate's fastest level make them at a fraction
    // of the default's time, in files about three times as large.
    spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
    spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<uint32_t>(width);
    ihdr.height = static_cast<uint32_t>(height);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    const std::filesystem::path what = "PNG";
    Check(spng_set_ihdr(ctx.get(), &ihdr), what, "cannot encode");
    // SPNG_FMT_PNG means the pixels already have the header's layout, 8-bit truecolour, so none
    // are converted. Finalising writes the closing chunk that completes the file.
    Check(spng_encode_image(ctx.get(), rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE),
          what, "cannot encode");
    size_t length = 0;
    int status = 0;
    // The buffer becomes ours and comes from malloc, hence free. It is owned before status is
    // checked, so a throw cannot leak it.
    std::unique_ptr<void, decltype(&free)> buffer(spng_get_png_buffer(ctx.get(), &length, &status),
                                                  &free);
    Check(status, what, "cannot encode");
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer.get());
    return std::vector<uint8_t>(bytes, bytes + length);
}

}  // namespace convert
