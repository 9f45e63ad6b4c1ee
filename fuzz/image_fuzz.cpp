// Fuzz target: picexe make's image loaders on any bytes (each format by its signature), and
// what decodes converted for a display target, coded as rows and written as a file that checks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "convert/conversion.hpp"
#include "convert/indexed_picture.hpp"
#include "convert/load.hpp"
#include "convert/parallel.hpp"
#include "format/error.hpp"
#include "format/executable.hpp"
#include "format/rows.hpp"
#include "viewer_stub_image.hpp"

namespace {

// The converter's work grows with the picture; small ones reach the same code. The decoders
// refuse larger pictures from their headers, before any work, under the same rules (and in the
// same code) as the tool's own larger limits: a source of 64 x 64 is still larger than any
// picture made here, so it is scaled down as well as up.
constexpr int MAX_SIDE = 48;
constexpr int MAX_EGA_SIDE = 8;
const convert::DecodeLimits LIMITS{64 * 64, 4096, 1u << 20};
constexpr const char* TARGETS[] = {"auto", "cga", "hercules", "ega", "vga16", "vga", "svga"};

}  // namespace

// AddressSanitizer keeps freed blocks out of use for a while (256 MB of them by default), so that
// a use after free is caught. One input here allocates about a megabyte at most: 16 MB still
// holds all of one input's blocks and those of the inputs before it, and blocks come back while
// their pages are in memory instead of fresh pages faulted in, which took a fifth of the time.
// ASAN_OPTIONS, when set, has the last word.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

// Every conversion on the fuzzer's own thread: these pictures are a few bands of rows at most,
// and handing them to helper threads gained nothing; on a busy machine, which may not run the
// helpers for a while, it took a third longer, and each input's time hung on the rest of it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    convert::SetMostThreads(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the target and the size; the rest is the image file.
    const uint8_t choice = data[0];
    convert::SourceImage source;
    try {
        source = convert::DecodeImage(std::span(data + 1, size - 1), "input", LIMITS);
    } catch (const convert::Error&) {
        return 0;
    }
    convert::ConversionOptions options;
    options.target = TARGETS[choice % std::size(TARGETS)];
    // The EGA's colour choice (which auto may make) costs the most: it gets the smaller screens.
    const std::string target = options.target;
    const int side = target == "ega" || target == "auto" ? MAX_EGA_SIDE : MAX_SIDE;
    options.width = 1 + (choice >> 3) % side;
    options.height = 1 + (choice * 7) % side;
    options.fit = static_cast<convert::Fit>((choice >> 6) % 4);
    options.scale = static_cast<convert::Scale>((choice >> 1) % 3);
    // Every dithering; the refinement after full-strength Floyd-Steinberg, many times the cost
    // of the rest, for one input in eight.
    options.dither = static_cast<convert::Dither>((choice >> 2) % 4);
    options.dither_level = (choice & 0x20) ? 1.0f : 0.75f;
    // The planar targets in 16, 8, 4 colours or black and white, as --bits asks: fewer colours
    // are chosen and dithered in fewer steps, and the smaller depths are coded and checked.
    if (target == "ega" || target == "vga16") options.bits = 4 - (choice >> 4) % 4;
    convert::Conversion made;
    try {
        made = convert::Convert(source, options);
    } catch (const convert::Error&) {
        return 0;
    }
    format::PictureDescription pic;
    const convert::IndexedPicture& p = made.picture;
    pic.width = p.width;
    pic.height = p.height;
    pic.bits_per_pixel = p.bits_per_pixel;
    pic.bytes_per_row = picture::BytesPerRow(p.width, p.bits_per_pixel);
    pic.palette = p.palette;
    for (int compression : {1, static_cast<int>(picture::COMPRESSION_RLE)}) {
        pic.compression = compression;
        // What the converter makes must code and check as a picture executable.
        const std::vector<uint8_t> file =
            format::BuildPictureExecutable(std::span(viewer_stub_image, viewer_stub_image_size),
                                           pic, format::EncodeRows(pic, p.indices));
        if (format::CheckPictureExecutable(file)) std::abort();
    }
    return 0;
}
