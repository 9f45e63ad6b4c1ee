// picexe make: a picture executable from an indexed PNG or a generated test card.
#include <algorithm>
#include <iostream>

#include "commands.hpp"
#include "convert/png.hpp"
#include "convert/test_card.hpp"
#include "files.hpp"
#include "format/error.hpp"
#include "format/executable.hpp"
#include "format/rows.hpp"
#include "stub.hpp"
#include "version.hpp"

namespace picexe {

namespace {

struct MakeOptions {
    std::string image;
    std::string output;
    bool test_card = false;
    std::string size = "640x480";
    int bits = 0;  // 0: the PNG's own depth, or 8 for a test card
    bool rle = false;
    bool raw = false;
};

void ParseSize(const std::string& text, int& width, int& height) {
    auto x = text.find('x');
    try {
        if (x == std::string::npos) throw std::invalid_argument(text);
        size_t used = 0;
        width = std::stoi(text.substr(0, x), &used);
        if (used != x) throw std::invalid_argument(text);
        height = std::stoi(text.substr(x + 1), &used);
        if (used != text.size() - x - 1) throw std::invalid_argument(text);
    } catch (const std::exception&) {
        throw UsageError("--size: '" + text + "' is not WIDTHxHEIGHT, such as 640x480");
    }
}

format::PictureDescription DescriptionFor(const convert::IndexedPicture& picture, int bits,
                                          int compression) {
    format::PictureDescription pic;
    pic.width = picture.width;
    pic.height = picture.height;
    pic.bits_per_pixel = bits;
    pic.bytes_per_row = ::picture::BytesPerRow(picture.width, bits);
    pic.compression = compression;
    pic.palette = picture.palette;
    pic.signature = std::string("picexe ") + VERSION;
    return pic;
}

bool IsStorableDepth(int bits) {
    return bits == 1 || bits == 2 || bits == 3 || bits == 4 || bits == 8;
}

void Make(const MakeOptions& options) {
    if (options.bits && !IsStorableDepth(options.bits))
        throw UsageError("--bits: " + std::to_string(options.bits) + " is not 1, 2, 3, 4 or 8");
    if (options.test_card && !options.image.empty())
        throw UsageError("make: " + options.image + " and --test-card: give one picture, not both");
    if (!options.test_card && options.image.empty())
        throw UsageError("make: give an IMAGE (an indexed PNG) or --test-card");
    convert::IndexedPicture picture;
    if (options.test_card) {
        int width = 0, height = 0;
        ParseSize(options.size, width, height);
        try {
            picture = convert::MakeTestCard(width, height, options.bits ? options.bits : 8);
        } catch (const convert::Error& e) {
            throw UsageError("--size: " + options.size + ": " + e.what());
        }
    } else {
        CheckNotAnInput(options.output, {options.image});
        try {
            picture =
                convert::DecodeIndexedPng(ReadWholeFile(options.image, IMAGE_LIMIT), options.image);
        } catch (const convert::Error& e) {
            throw ToolError(e.what());
        }
    }
    int bits = options.bits ? options.bits : picture.bits_per_pixel;

    std::vector<uint8_t> raw_rows, rle_rows;
    try {
        raw_rows = format::EncodeRows(DescriptionFor(picture, bits, 1), picture.indices);
        rle_rows = format::EncodeRows(DescriptionFor(picture, bits, picture::COMPRESSION_RLE),
                                      picture.indices);
    } catch (const format::Error& e) {
        throw ToolError((options.test_card ? "the test card" : options.image) + ": " + e.what());
    }
    bool use_rle = options.rle || (!options.raw && rle_rows.size() < raw_rows.size());
    format::PictureDescription pic =
        DescriptionFor(picture, bits, use_rle ? picture::COMPRESSION_RLE : 1);
    std::vector<uint8_t> file;
    try {
        file = format::BuildPictureExecutable(ViewerStub(), pic, use_rle ? rle_rows : raw_rows);
    } catch (const format::Error& e) {
        throw ToolError(options.output + ": " + e.what());
    }
    WriteWholeFile(options.output, file);
    std::cout << options.output << ": " << pic.width << " x " << pic.height << ", " << bits
              << (bits == 1 ? " bit" : " bits") << " per pixel, "
              << (use_rle ? "run-length coded" : "raw") << ", " << file.size() << " bytes\n";
}

}  // namespace

void AddMakeCommand(CLI::App& app) {
    auto options = std::make_shared<MakeOptions>();
    auto* cmd =
        app.add_subcommand("make", "Make a picture executable from an indexed PNG or a test card");
    cmd->add_option("image", options->image, "Indexed-colour PNG whose palette is kept");
    cmd->add_option("-o,--output", options->output, "Picture executable to write")->required();
    cmd->add_flag("--test-card", options->test_card,
                  "Use a generated test card instead of an image");
    cmd->add_option("--size", options->size, "Test card size, WIDTHxHEIGHT")->capture_default_str();
    cmd->add_option("--bits", options->bits,
                    "Bits per pixel: 1 monochrome, 2-4 planes, 8 one byte per pixel "
                    "(default: the PNG's depth, 8 for a test card)");
    auto* rle = cmd->add_flag("--rle", options->rle, "Store run-length coded rows");
    auto* raw = cmd->add_flag("--raw", options->raw, "Store raw rows");
    rle->excludes(raw);
    cmd->callback([options] { Make(*options); });
}

}  // namespace picexe
