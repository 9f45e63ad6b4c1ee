// picexe info: the header, the layout and any fault of a picture executable.
#include <iostream>

#include "commands.hpp"
#include "files.hpp"
#include "format/executable.hpp"
#include "format/hex.hpp"
#include "picture_file.hpp"
#include "stub.hpp"

namespace picexe {

namespace {

// The test for 1 has to come first, since 1 would also pass the second test and read "1 bit
// planes". Depths 2 to 4 give "2 bit planes" to "4 bit planes", and anything above 4 is taken as
// one byte per pixel.
std::string Describe(int bits_per_pixel) {
    if (bits_per_pixel == 1) return "monochrome";
    if (bits_per_pixel <= 4) return std::to_string(bits_per_pixel) + " bit planes";
    return "one byte per pixel";
}

// Whether the file's viewer is the one picexe runs in its place on the simulated PC.
std::string DescribeViewer(const format::CarriedViewer& viewer) {
    // Every result but SAME is described by size, so the two numbers let a user tell a longer or
    // shorter viewer at a glance.
    if (viewer.match == format::ViewerMatch::SAME) return "this picexe's, byte for byte";
    return "another viewer than this picexe's: " + std::to_string(viewer.end) +
           " bytes to its rounded end, against " + std::to_string(ViewerStub().size());
}

// Prints what the parser and CompareViewer found and checks nothing itself, so it must be given a
// picture that has already parsed.
void PrintPicture(const std::string& name, const format::ParsedPicture& p,
                  const format::CarriedViewer& viewer) {
    const format::FileLayout& l = p.layout;
    const format::PictureDescription& s = p.pic;
    std::cout << name << ": picture executable\n"
              << "  file size      " << l.file_size << " bytes (last page " << l.last_page_bytes
              << ", " << l.pages << " pages of 512)\n"
              << "  viewer         ends at image offset " << format::Hex(l.viewer_end)
              << " (rounded; stack segment " << format::Hex(l.stack_segment) << ")\n"
              << "  viewer code    " << DescribeViewer(viewer) << "\n"
              << "  picture rows   image offset " << format::Hex(l.picture_data_offset)
              << " (file offset " << format::Hex(l.rows_file_offset) << "), " << l.rows_size
              << " bytes\n"
              << "  picture        " << s.width << " x " << s.height << ", " << s.bits_per_pixel
              << (s.bits_per_pixel == 1 ? " bit" : " bits") << " per pixel ("
              << Describe(s.bits_per_pixel) << "), " << s.bytes_per_row << " bytes per row, "
              << (format::IsRunLengthCoded(s) ? "run-length coded" : "raw") << "\n"
              << "  signature      \"" << s.signature << "\"\n";
}

}  // namespace

void AddInfoCommand(CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "info", "Show the built-in viewer stub and a picture executable's layout");
    // Shared with the callback, which runs while the command line is parsed, after this function
    // has returned; a local string would be gone by then.
    auto file = std::make_shared<std::string>();
    cmd->add_option("file", *file, "Picture executable to inspect");
    cmd->callback([file] {
        // The file is optional: without one, only the stub's size is shown.
        if (file->empty()) {
            std::cout << "viewer stub    " << ViewerStub().size() << " bytes, built into picexe\n";
            return;
        }
        // Reading and parsing come before the first output, so a file that is refused leaves only
        // its error and no stub line on standard output.
        const std::vector<uint8_t> bytes = ReadWholeFile(*file, EXECUTABLE_LIMIT);
        const format::ParsedPicture picture = ParsePictureFile(*file, bytes);
        std::cout << "viewer stub    " << ViewerStub().size() << " bytes, built into picexe\n";
        PrintPicture(*file, picture, format::CompareViewer(bytes, ViewerStub()));
    });
}

}  // namespace picexe
