// Writing, reading and checking picture executables: MZ header, viewer load image, stack gap, rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/picture_description.hpp"

namespace format {

constexpr size_t MZ_HEADER_SIZE = 64;  // file offset of image offset 0
// DOS loads the whole load image, rows included, into conventional memory. Of its 640 KB this
// leaves 40 KB for DOS, its buffers and the command interpreter.
constexpr size_t MAX_LOAD_IMAGE = 600 * 1024;

// The file for one picture: the MZ header, then the viewer stub (its flat load image, which
// ends at viewer_stub.size()) with the picture's header fields and palette patched in, zero fill
// to a multiple of 16, the zero stack gap, and the stored rows. Throws Error on bad input.
std::vector<uint8_t> BuildPictureExecutable(std::span<const uint8_t> viewer_stub,
                                            const PictureDescription& pic,
                                            std::span<const uint8_t> rows);

// Where things are in a picture executable.
struct FileLayout {
    size_t file_size = 0;
    uint16_t last_page_bytes = 0;      // MZ word at file offset 0x02: file size modulo 512
    uint16_t pages = 0;                // MZ word at file offset 0x04: 512-byte pages, rounded up
    uint16_t stack_segment = 0;        // MZ word at file offset 0x0E
    uint16_t entry_offset = 0;         // image offset that the entry jump leads to
    uint16_t viewer_end = 0;           // stack_segment * 16: the end of the viewer rounded up to 16
    uint16_t picture_data_offset = 0;  // image offset of the first row: viewer_end + the stack gap
    size_t rows_file_offset = 0;       // MZ_HEADER_SIZE + picture_data_offset
    size_t rows_size = 0;              // bytes of stored rows, to the end of the file

    bool operator==(const FileLayout&) const = default;
};

struct ParsedPicture {
    PictureDescription pic;
    FileLayout layout;
    std::vector<uint8_t> rows;  // the stored rows as the file holds them
};

// Reads a picture executable after checking it whole (run-length rows are decoded to the last
// unit). Throws Error whose message names the first problem and where it is, beginning with
// its kind: "not a picture executable:", "truncated:", "header cannot be shown:",
// "rows cannot be shown:" or "inconsistent:".
ParsedPicture ReadPictureExecutable(std::span<const uint8_t> file);

// The message ReadPictureExecutable would throw, or nothing for a sound picture executable.
std::optional<std::string> CheckPictureExecutable(std::span<const uint8_t> file);

// The viewer a file carries, against a viewer stub. The viewer is the load image from offset 0
// to the viewer's end as the MZ stack segment gives it, the header area and palette aside
// (they carry the picture); the stub is the same when those bytes are the stub's, with zero
// fill to the rounded end.
enum class ViewerMatch : uint8_t {
    SAME,       // byte for byte the stub
    DIFFERENT,  // another viewer
    NO_CODE,    // no entry jump into code: zero bytes from where it leads to the viewer's end
    NO_VIEWER,  // no MZ header, or a stack segment outside the load image
};
struct CarriedViewer {
    ViewerMatch match = ViewerMatch::NO_VIEWER;
    size_t end = 0;  // image offset of the viewer's end, rounded up to 16
};
CarriedViewer CompareViewer(std::span<const uint8_t> file, std::span<const uint8_t> viewer_stub);

}  // namespace format
