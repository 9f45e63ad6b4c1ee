// Image files in: PNG through libspng, every other format through stb_image, compiled here with
// its allocations counted against the decode's limit and zero-filled, and only the formats this
// tool reads. Before a decoder runs, the file's own structure is walked far enough to know that
// every byte of pixel data its header declares is there.
#include "convert/load.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "convert/exif.hpp"
#include "convert/png.hpp"

namespace convert {
namespace {

// The allowance of the decode running on this thread, if any.
struct DecoderAllowance {
    size_t limit = 0;
    size_t used = 0;
    bool refused = false;
};
thread_local DecoderAllowance* allowance = nullptr;

// Blocks of at least this size are mapped from the system and handed back at once when freed;
// the pages of such a block that have been read can be given back early.
constexpr size_t MAPPED_BLOCK = 1u << 20;

struct alignas(16) BlockHead {
    size_t size;
    bool mapped;
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool MAP_LARGE_BLOCKS = false;  // keep every block where the sanitizer sees it
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool MAP_LARGE_BLOCKS = false;
#else
constexpr bool MAP_LARGE_BLOCKS = true;
#endif
#else
constexpr bool MAP_LARGE_BLOCKS = true;
#endif

void* DecoderAlloc(size_t size) {
    if (allowance) {
        if (size > allowance->limit - std::min(allowance->limit, allowance->used)) {
            allowance->refused = true;
            return nullptr;
        }
        allowance->used += size;
    }
    const size_t total = sizeof(BlockHead) + size;
    void* block = nullptr;
    const bool mapped = MAP_LARGE_BLOCKS && size >= MAPPED_BLOCK;
    if (mapped) {
        block = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) block = nullptr;
    } else {
        block = std::calloc(1, total);  // a decoder that leaves bytes unwritten leaves zeros
    }
    if (!block) return nullptr;
    auto* head = static_cast<BlockHead*>(block);
    head->size = size;
    head->mapped = mapped;
    return head + 1;
}

void DecoderFree(void* p) {
    if (!p) return;
    BlockHead* head = static_cast<BlockHead*>(p) - 1;
    if (allowance) allowance->used -= std::min(allowance->used, head->size);
    if (head->mapped)
        ::munmap(head, sizeof(BlockHead) + head->size);
    else
        std::free(head);
}

void* DecoderRealloc(void* p, size_t size) {
    void* grown = DecoderAlloc(size);
    if (grown && p) {
        const BlockHead* head = static_cast<const BlockHead*>(p) - 1;
        std::memcpy(grown, p, std::min(size, head->size));
    }
    if (grown) DecoderFree(p);
    return grown;
}

// Gives back the whole pages of [from, to) inside a mapped block: they read as zeros after.
void ReleasePages(const void* block, size_t from, size_t to) {
    const BlockHead* head = static_cast<const BlockHead*>(block) - 1;
    if (!head->mapped) return;
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const auto base = reinterpret_cast<uintptr_t>(block);
    const uintptr_t start = (base + from + page - 1) / page * page;
    const uintptr_t end = (base + to) / page * page;
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
}

}  // namespace
}  // namespace convert

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_PNM
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_MAX_DIMENSIONS convert::MAX_SIDE
#define STBI_MALLOC(size) convert::DecoderAlloc(size)
#define STBI_REALLOC(p, size) convert::DecoderRealloc(p, size)
#define STBI_FREE(p) convert::DecoderFree(p)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace convert {

namespace {

constexpr uint8_t PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint8_t JPEG_SIGNATURE[] = {0xFF, 0xD8};
constexpr uint8_t GIF_SIGNATURE[] = {'G', 'I', 'F', '8'};
constexpr uint8_t BMP_SIGNATURE[] = {'B', 'M'};
constexpr int RGBA = 4;

template <size_t N>
bool StartsWith(std::span<const uint8_t> bytes, const uint8_t (&signature)[N]) {
    return bytes.size() >= N && std::memcmp(bytes.data(), signature, N) == 0;
}

bool IsPnm(std::span<const uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6');
}

enum class Format { JPEG, GIF, BMP, PNM, TGA };

const char* NameOf(Format format) {
    switch (format) {
        case Format::JPEG:
            return "JPEG";
        case Format::GIF:
            return "GIF";
        case Format::BMP:
            return "BMP";
        case Format::PNM:
            return "PNM";
        case Format::TGA:
            return "TGA";
    }
    return "image";
}

// What the structure walks find: nothing when every declared byte is there.
using Fault = std::optional<std::string>;

uint32_t Le16(std::span<const uint8_t> b, size_t at) { return b[at] | b[at + 1] << 8; }
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

bool IsFrameHeader(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The Huffman tables of a JPEG's segments, before its scans (where stb_image reads them even for
// the picture's size) and between them: each a class and number, 16 code counts, then as many
// symbols. More than 256 codes would overrun the decoder's table of code sizes.
Fault JpegHuffmanFault(std::span<const uint8_t> b) {
    // As stb_image does, bytes between segments are passed over up to the next marker.
    for (size_t at = 2; at < b.size();) {
        if (b[at] != 0xFF) {
            ++at;
            continue;
        }
        while (at < b.size() && b[at] == 0xFF) ++at;
        if (b.size() - at < 3) break;
        const uint8_t marker = b[at++];
        if (marker == 0xD9) break;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == 0x00) continue;
        const size_t length = size_t{b[at]} << 8 | b[at + 1];
        const size_t end = std::min(b.size(), at + std::max<size_t>(length, 2));
        if (marker == 0xC4) {
            // Tables are read while the segment's length says more follow, even past its end.
            auto byte = [&b](size_t i) { return i < b.size() ? b[i] : uint8_t{0}; };
            long left = static_cast<long>(length) - 2;
            for (size_t table = at + 2; left > 0;) {
                if (byte(table) >> 4 > 1 || (byte(table) & 15) > 3) break;  // refused as it is
                size_t codes = 0;
                for (size_t i = 1; i <= 16; ++i) codes += byte(table + i);
                if (codes > 256) return "a Huffman table of more than 256 codes";
                table += 17 + codes;
                left -= static_cast<long>(17 + codes);
            }
        }
        at = end;
    }
    return std::nullopt;
}

// Each Huffman table of a DHT segment: its class and number, 16 counts of codes, then the codes'
// values, the tables filling the segment exactly. The decoder's tables hold 256 codes, and it
// reads a table that the segment's length cuts short from the bytes after the segment.
bool HuffmanTablesFit(std::span<const uint8_t> segment) {
    size_t at = 0;
    while (at < segment.size()) {
        if (segment.size() - at < 17) return false;
        size_t codes = 0;
        for (int i = 1; i <= 16; ++i) codes += segment[at + static_cast<size_t>(i)];
        if (codes > 256 || segment.size() - at - 17 < codes) return false;
        at += 17 + codes;
    }
    return true;
}

// A JPEG's segments, from its start to the end-of-image marker: a frame header, at least one
// scan, and every scan's entropy-coded data ended by a marker.
Fault JpegFault(std::span<const uint8_t> b) {
    size_t at = 2;
    bool frame = false;
    int scans = 0;
    while (true) {
        if (at >= b.size()) return "the file ends before its end-of-image marker";
        if (b[at] != 0xFF) return "no marker where a segment should begin";
        while (at < b.size() && b[at] == 0xFF) ++at;  // fill bytes
        if (at >= b.size()) return "the file ends before its end-of-image marker";
        const uint8_t marker = b[at++];
        if (marker == 0xD9) break;
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
        if (b.size() - at < 2) return "the file ends inside a segment";
        const size_t length = size_t{b[at]} << 8 | b[at + 1];
        if (length < 2) return "a segment shorter than its own length field";
        if (b.size() - at < length) return "the file ends inside a segment";
        if (marker == 0xC4 && !HuffmanTablesFit(b.subspan(at + 2, length - 2)))
            return "a Huffman table that does not fit its segment or has more than 256 codes";
        at += length;
        if (IsFrameHeader(marker)) frame = true;
        if (marker != 0xDA) continue;
        if (!frame) return "a scan before the frame header";
        ++scans;
        // Entropy-coded data: 0xFF is followed by 0 (a stuffed byte) or a restart marker.
        while (true) {
            if (b.size() - at < 2) return "the file ends inside the pixel data";
            if (b[at] == 0xFF && b[at + 1] != 0 && !(b[at + 1] >= 0xD0 && b[at + 1] <= 0xD7) &&
                b[at + 1] != 0xFF)
                break;
            ++at;
        }
    }
    if (!frame) return "no frame header";
    if (scans == 0) return "no scan: the file holds no pixel data";
    return std::nullopt;
}

// A GIF's blocks up to the end of its first image's data.
Fault GifFault(std::span<const uint8_t> b) {
    if (b.size() < 13) return "the file ends inside its header";
    size_t at = 13;
    auto table = [](uint8_t flags) { return (flags & 0x80) ? size_t{3} << ((flags & 7) + 1) : 0; };
    at += table(b[10]);
    auto sub_blocks = [&]() -> bool {
        while (true) {
            if (at >= b.size()) return false;
            const size_t length = b[at++];
            if (length == 0) return true;
            if (b.size() - at < length) return false;
            at += length;
        }
    };
    while (true) {
        if (at >= b.size()) return "the file ends before its first image";
        const uint8_t block = b[at++];
        if (block == 0x21) {
            if (at >= b.size()) return "the file ends inside an extension";
            ++at;
            if (!sub_blocks()) return "the file ends inside an extension";
        } else if (block == 0x2C) {
            if (b.size() - at < 9) return "the file ends inside the image descriptor";
            const uint8_t flags = b[at + 8];
            at += 9;
            const size_t local = table(flags);
            if (b.size() - at < local + 1) return "the file ends before the image's data";
            at += local + 1;  // the table and the LZW code size
            if (!sub_blocks()) return "the file ends inside the pixel data";
            return std::nullopt;
        } else {
            return block == 0x3B ? "no image" : "an unknown block";
        }
    }
}

// A BMP's pixel rows (stb_image reads only uncompressed and bit-field BMPs).
Fault BmpFault(std::span<const uint8_t> b) {
    if (b.size() < 30) return "the file ends inside its header";
    const uint32_t stated = Le32(b, 2);
    if (stated > b.size())
        return std::to_string(b.size()) + " of the " + std::to_string(stated) +
               " bytes its header states";
    const uint32_t offset = Le32(b, 10);
    const uint32_t header = Le32(b, 14);
    uint64_t width, height, bits, compression = 0;
    if (header == 12) {
        width = Le16(b, 18), height = Le16(b, 20), bits = Le16(b, 24);
    } else {
        if (b.size() < 34) return "the file ends inside its header";
        const auto w = static_cast<int32_t>(Le32(b, 18)), h = static_cast<int32_t>(Le32(b, 22));
        width = static_cast<uint64_t>(w < 0 ? -int64_t{w} : w);
        height = static_cast<uint64_t>(h < 0 ? -int64_t{h} : h);
        bits = Le16(b, 28), compression = Le32(b, 30);
    }
    if (compression != 0 && compression != 3) return std::nullopt;  // the decoder refuses it
    const uint64_t row = (width * bits + 31) / 32 * 4;
    if (height > MAX_SIDE || width > MAX_SIDE) return std::nullopt;  // the size check says why
    // The last row's padding may be left off.
    const uint64_t needed = uint64_t{offset} + row * height - (row - (width * bits + 7) / 8);
    if (height && needed > b.size())
        return "its pixel rows end " + std::to_string(needed - b.size()) + " bytes early";
    return std::nullopt;
}

// Far above any width, height or largest sample value a PNM can have here.
constexpr uint64_t PNM_LARGEST_NUMBER = 1u << 24;

// A binary PNM's header numbers and its samples after them.
Fault PnmFault(std::span<const uint8_t> b) {
    size_t at = 2;
    uint64_t values[3] = {};
    for (uint64_t& value : values) {
        while (at < b.size()) {
            if (b[at] == '#') {
                while (at < b.size() && b[at] != '\n' && b[at] != '\r') ++at;
            } else if (std::strchr(" \t\n\v\f\r", b[at]) && b[at]) {
                ++at;
            } else {
                break;
            }
        }
        if (at >= b.size() || b[at] < '0' || b[at] > '9') return "the file ends inside its header";
        // The decoder reads each number into an int without a check for overflow.
        while (at < b.size() && b[at] >= '0' && b[at] <= '9') {
            value = value * 10 + (b[at++] - '0');
            if (value > PNM_LARGEST_NUMBER) return "a number in its header too large";
        }
    }
    ++at;  // the one white-space character before the samples
    const uint64_t channels = b[1] == '6' ? 3 : 1;
    const uint64_t needed = values[0] * values[1] * channels * (values[2] > 255 ? 2 : 1);
    const uint64_t present = at < b.size() ? b.size() - at : 0;
    if (values[0] <= MAX_SIDE && values[1] <= MAX_SIDE && present < needed)
        return std::to_string(present) + " of the " + std::to_string(needed) +
               " bytes of samples its header states";
    return std::nullopt;
}

// A TGA's palette and pixels, raw or run-length coded, as stb_image reads them.
Fault TgaFault(std::span<const uint8_t> b) {
    if (b.size() < 18) return "the file ends inside its header";
    const bool indexed = b[1] != 0;
    const int type = b[2];
    const uint64_t width = Le16(b, 12), height = Le16(b, 14), bits = b[16];
    const uint64_t pixel_bytes = (bits + 7) / 8;
    uint64_t at = 18 + uint64_t{b[0]};
    if (indexed) at += Le16(b, 3) + uint64_t{Le16(b, 5)} * ((b[7] + 7u) / 8);
    const uint64_t pixels = width * height;
    if (type < 8) {
        if (at + pixels * pixel_bytes > b.size()) return "the file ends inside the pixel data";
        return std::nullopt;
    }
    for (uint64_t done = 0; done < pixels;) {
        if (at >= b.size()) return "the file ends inside the pixel data";
        const uint8_t packet = b[at++];
        const uint64_t count = (packet & 0x7F) + 1u;
        at += (packet & 0x80) ? pixel_bytes : count * pixel_bytes;
        if (at > b.size()) return "the file ends inside the pixel data";
        done += count;
    }
    return std::nullopt;
}

Fault StructureFault(Format format, std::span<const uint8_t> b) {
    switch (format) {
        case Format::JPEG:
            return JpegFault(b);
        case Format::GIF:
            return GifFault(b);
        case Format::BMP:
            return BmpFault(b);
        case Format::PNM:
            return PnmFault(b);
        case Format::TGA:
            return TgaFault(b);
    }
    return std::nullopt;
}

std::string Damaged(const std::string& name, Format format, const std::string& why) {
    return name + ": damaged or truncated " + NameOf(format) + " file (" + why + ")";
}

// Runs a decoder call with this thread's allocations counted against limit.
template <typename Call>
auto WithAllowance(size_t limit, bool& refused, Call call) {
    DecoderAllowance own{limit, 0, false};
    allowance = &own;
    struct Reset {
        ~Reset() { allowance = nullptr; }
    } reset;
    auto result = call();
    refused = own.refused;
    return result;
}

struct StbFree {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};

// A vector of size zero bytes whose pages are not yet in memory: the zeros it is filled with
// are dropped again, so that filling it later costs only what has been written.
std::vector<uint8_t> UntouchedBytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    if (size >= MAPPED_BLOCK && MAP_LARGE_BLOCKS) {
        static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
        const auto base = reinterpret_cast<uintptr_t>(bytes.data());
        const uintptr_t start = (base + page - 1) / page * page;
        const uintptr_t end = (base + size) / page * page;
        if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_DONTNEED);
    }
    return bytes;
}

// The decoder's pixels of `channels` samples each, as RGBA into rgba, giving back the decoder's
// pages as they are read so that the two buffers are not both whole in memory.
void ToRgba(const stbi_uc* pixels, size_t count, int channels, std::vector<uint8_t>& rgba) {
    constexpr size_t STEP = 1u << 18;  // pixels per step
    for (size_t first = 0; first < count; first += STEP) {
        const size_t last = std::min(count, first + STEP);
        const stbi_uc* in = pixels + first * static_cast<size_t>(channels);
        uint8_t* out = &rgba[first * RGBA];
        for (size_t i = first; i < last; ++i, in += channels, out += RGBA) {
            switch (channels) {
                case 1:
                    out[0] = out[1] = out[2] = in[0], out[3] = 0xFF;
                    break;
                case 2:
                    out[0] = out[1] = out[2] = in[0], out[3] = in[1];
                    break;
                case 3:
                    out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 0xFF;
                    break;
                default:
                    std::memcpy(out, in, RGBA);
            }
        }
        ReleasePages(pixels, first * static_cast<size_t>(channels), last * static_cast<size_t>(channels));
    }
}

SourceImage DecodeWithStb(std::span<const uint8_t> bytes, const std::string& name,
                          const DecodeLimits& limits) {
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) throw Error(name + ": file too large");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    std::optional<Format> format;
    if (StartsWith(bytes, JPEG_SIGNATURE))
        format = Format::JPEG;
    else if (StartsWith(bytes, GIF_SIGNATURE))
        format = Format::GIF;
    else if (StartsWith(bytes, BMP_SIGNATURE))
        format = Format::BMP;
    else if (IsPnm(bytes))
        format = Format::PNM;
    // The decoder takes fill bytes before the start marker as a JPEG too, and trusts what
    // follows: such a file is no JPEG this tool reads.
    if (!format && bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFF) {
        size_t at = 0;
        while (at < bytes.size() && bytes[at] == 0xFF) ++at;
        if (at < bytes.size() && bytes[at] == 0xD8)
            throw Error(Damaged(name, Format::JPEG, "fill bytes before its start marker"));
    }
    if (format == Format::JPEG)
        if (const Fault fault = JpegHuffmanFault(bytes))
            throw Error(Damaged(name, *format, *fault));
    // The rest of a JPEG's segments, and a PNM's header, are checked before the decoder reads
    // any of them too.
    Fault fault = format ? StructureFault(*format, bytes) : Fault{};
    if (fault && (format == Format::JPEG || format == Format::PNM))
        throw Error(Damaged(name, *format, *fault));
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        // The reason stb_image gives is that of the last format it tried: name the real one.
        if (format) throw Error(Damaged(name, *format, fault ? *fault : "its header cannot be read"));
        throw Error(name + ": not an image this tool reads (PNG, JPEG, GIF, BMP, TGA or PNM)");
    }
    if (!format) {
        format = Format::TGA;
        fault = StructureFault(*format, bytes);
    }
    // A header cut short reads as a size of 0: that is the damage to report.
    if (fault && (width == 0 || height == 0)) throw Error(Damaged(name, *format, *fault));
    CheckDecodedSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height), name, limits);
    if (fault) throw Error(Damaged(name, *format, *fault));

    // Made before the decoder runs, so that the zeros it is first filled with are all dropped
    // again before the decoder's own buffers take memory.
    SourceImage image;
    image.rgba = UntouchedBytes(static_cast<size_t>(width) * static_cast<size_t>(height) * RGBA);
    bool refused = false;
    std::unique_ptr<stbi_uc, StbFree> pixels(WithAllowance(limits.decoder_bytes, refused, [&] {
        return stbi_load_from_memory(data, length, &width, &height, &channels, 0);
    }));
    if (!pixels && refused)
        throw Error(name + ": " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels: decoding this " + NameOf(*format) +
                    " file takes more memory than this tool gives one image (" +
                    std::to_string(limits.decoder_bytes >> 20) + " MB)");
    if (!pixels) throw Error(Damaged(name, *format, stbi_failure_reason()));
    image.width = width;
    image.height = height;
    image.rgba.resize(image.Pixels() * RGBA);
    ToRgba(pixels.get(), image.Pixels(), channels, image.rgba);
    pixels.reset();
    if (*format == Format::JPEG) Orient(image, JpegOrientation(bytes));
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

void CheckDecodedSize(uint64_t width, uint64_t height, const std::string& name,
                      const DecodeLimits& limits) {
    if (width == 0 || height == 0) throw Error(name + ": the image has no pixels");
    const auto side = static_cast<uint64_t>(limits.side);
    if (width > side || height > side || width * height > limits.pixels)
        throw Error(name + ": " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels, more than this tool decodes (" + std::to_string(limits.pixels >> 20) +
                    " megapixels, " + std::to_string(limits.side) + " a side)");
}

SourceImage DecodeImage(std::span<const uint8_t> bytes, const std::string& name,
                        const DecodeLimits& limits) {
    if (bytes.empty()) throw Error(name + ": empty file");
    if (StartsWith(bytes, PNG_SIGNATURE)) return DecodePng(bytes, name, limits);
    return DecodeWithStb(bytes, name, limits);
}

SourceImage LoadImage(const std::filesystem::path& path) {
    return DecodeImage(ReadBoundedFile(path), path.string());
}

std::optional<ImageSize> PeekImageSize(std::span<const uint8_t> first_bytes) {
    if (StartsWith(first_bytes, PNG_SIGNATURE)) {
        if (first_bytes.size() < 24) return std::nullopt;
        auto be32 = [&](size_t at) {
            return uint32_t{first_bytes[at]} << 24 | first_bytes[at + 1] << 16 |
                   first_bytes[at + 2] << 8 | first_bytes[at + 3];
        };
        const uint32_t w = be32(16), h = be32(20);
        if (w > static_cast<uint32_t>(MAX_SIDE) || h > static_cast<uint32_t>(MAX_SIDE))
            return std::nullopt;
        return ImageSize{static_cast<int>(w), static_cast<int>(h)};
    }
    if (first_bytes.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(first_bytes.data(), static_cast<int>(first_bytes.size()), &width,
                               &height, &channels))
        return std::nullopt;
    return ImageSize{width, height};
}

}  // namespace convert
