// The picture executable as a file: builds one from a viewer stub and rows, and checks one whole.
#include "format/executable.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "format/error.hpp"
#include "format/hex.hpp"
#include "format/rows.hpp"

namespace format {
namespace {

// PictureHeader's fields are copied to and from the file as they lie in memory.
static_assert(std::endian::native == std::endian::little);

// The x86 near jump, followed by a 16-bit displacement.
constexpr uint8_t ENTRY_JUMP = 0xE9;
constexpr size_t ENTRY_DISPLACEMENT_OFFSET = picture::ENTRY_JUMP_OFFSET + 1;
using picture::PARAGRAPH_SIZE;
constexpr size_t PAGE_SIZE = 512;
// The number of pages is stored in one 16-bit word.
constexpr size_t MAX_PAGES = 0xFFFF;
constexpr size_t SEGMENT_SIZE = 0x10000;  // the reach of the viewer's 16-bit offsets
// The bits of an offset below a paragraph boundary, used as the rounding mask.
constexpr size_t SEGMENT_FRACTION = PARAGRAPH_SIZE - 1;

// MZ header fields by file offset.
constexpr uint8_t MZ_SIGNATURE[] = {'M', 'Z'};
constexpr size_t MZ_LAST_PAGE_BYTES = 0x02;
constexpr size_t MZ_PAGES = 0x04;
constexpr size_t MZ_STACK_SEGMENT = 0x0E;
constexpr size_t MZ_RESERVED = 0x1C;  // to the end of the header

// One row serves both directions: BuildPictureExecutable writes the value and CheckMzHeader
// demands it, with the name for its message. A change to the table therefore changes what is
// accepted as well as what is built.
struct MzConstant {
    size_t offset;
    const char* name;
    uint16_t value;
};

// The MZ header words that are the same in every picture executable.
constexpr MzConstant MZ_CONSTANTS[] = {
    {0x06, "number of relocation entries", 0},
    {0x08, "header size in paragraphs", MZ_HEADER_SIZE / PARAGRAPH_SIZE},
    {0x0A, "minimum extra paragraphs", 0},
    {0x0C, "maximum extra paragraphs", 0xFFFF},
    {0x10, "initial stack pointer", picture::STACK_GAP},
    {0x12, "checksum", 0},
    {0x14, "initial instruction offset", 0},
    {0x16, "initial code segment", 0},
    {0x18, "relocation table offset", MZ_HEADER_SIZE},
    {0x1A, "overlay number", 0},
};

constexpr size_t SIGNATURE_OFFSET =
    picture::HEADER_OFFSET + offsetof(picture::PictureHeader, signature);
constexpr size_t DATA_OFFSET_FIELD =
    picture::HEADER_OFFSET + offsetof(picture::PictureHeader, picture_data_offset);

// Reads a little-endian word without needing alignment. The caller makes sure that both bytes
// exist.
uint16_t Word(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// The inverse of Word: low byte first, both bytes within the span.
void PutWord(std::span<uint8_t> bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Rounds up, and leaves an offset already on a boundary alone: 0x0337 becomes 0x0340, and 0x0340
// stays. The mask works because a paragraph is a power of two.
size_t RoundToParagraph(size_t offset) { return (offset + SEGMENT_FRACTION) & ~SEGMENT_FRACTION; }

// The displacement counts from the end of the jump, 2 bytes past where it is stored. With the jump
// at 0, a displacement of 0x0333 leads to 0x0336. The cast wraps at 64 KB as the processor does,
// so 0xFFFF leads back to 2.
uint16_t EntryTarget(std::span<const uint8_t> image) {
    return static_cast<uint16_t>(ENTRY_DISPLACEMENT_OFFSET + 2 +
                                 Word(image, ENTRY_DISPLACEMENT_OFFSET));
}

// True for an empty span.
bool AllZero(std::span<const uint8_t> bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// An entry jump that leads into code: inside the viewer, and not onto zero bytes to its end.
bool EntryLeadsIntoCode(std::span<const uint8_t> image, size_t viewer_end) {
    // The image must hold the whole jump and reach at least to viewer_end; callers check both
    // beforehand.
    if (image[picture::ENTRY_JUMP_OFFSET] != ENTRY_JUMP) return false;
    const uint16_t entry = EntryTarget(image);
    // The range tests come first because subspan needs an entry that lies before viewer_end.
    return entry >= picture::VIEWER_CODE_OFFSET && entry < viewer_end &&
           !AllZero(image.subspan(entry, viewer_end - entry));
}

std::string Count(size_t value) { return std::to_string(value); }

std::string BytesFollow(size_t count) {
    return Count(count) + (count == 1 ? " byte follows" : " bytes follow");
}

// The viewer's row walk (picture::RowFitsSegment): no row may carry the offset past 0xFFFF.
std::optional<std::string> RowOffsetProblem(size_t picture_data_offset,
                                            const std::vector<size_t>& row_sizes) {
    // Follows the viewer's offset from row to row, with start as the offset where the current row
    // begins. The first row that does not fit is reported.
    size_t start = picture_data_offset;
    for (size_t row = 0; row < row_sizes.size(); ++row) {
        if (!picture::RowFitsSegment(static_cast<uint32_t>(start),
                                     static_cast<uint32_t>(row_sizes[row])))
            return "row " + Count(row) + " (counting from 0) stores " + Count(row_sizes[row]) +
                   " bytes from source offset " + Hex(start) +
                   ", past the viewer's 16-bit offset limit 0xFFFF";
        // The offset is brought down before each row and then moves on by the row's size. Leaving
        // that step out would refuse pictures whose rows together pass 64 KB.
        start = picture::RenormalisedOffset(static_cast<uint32_t>(start)) + row_sizes[row];
    }
    return std::nullopt;
}

// Each message is a kind, a colon and the detail. Being noreturn, it lets callers carry on after a
// failed check without another branch.
[[noreturn]] void Fail(const char* kind, const std::string& detail) {
    throw Error(std::string(kind) + ": " + detail);
}

// The kinds sort failures by what is wrong: another sort of file, missing bytes, a picture the
// viewer cannot show, or parts that disagree.
constexpr const char* NOT_PICTURE = "not a picture executable";
constexpr const char* TRUNCATED = "truncated";
constexpr const char* UNSHOWABLE_HEADER = "header cannot be shown";
constexpr const char* UNSHOWABLE_ROWS = "rows cannot be shown";
constexpr const char* INCONSISTENT = "inconsistent";
constexpr const char* CANNOT_BUILD = "cannot build a picture executable";

void CheckMzHeader(std::span<const uint8_t> file) {
    // The length is tested first so that the comparison does not read past a file of 0 or 1 bytes.
    if (file.size() < std::size(MZ_SIGNATURE) ||
        !std::equal(std::begin(MZ_SIGNATURE), std::end(MZ_SIGNATURE), file.begin()))
        Fail(NOT_PICTURE,
             "no MZ signature at file offset 0" +
                 (file.size() < 2
                      ? std::string(" (the file has ") + Count(file.size()) + " bytes)"
                      : " (the file begins with " + Hex(file[0], 2) + " " + Hex(file[1], 2) + ")"));
    // A small program of another kind can be shorter than a picture's header: its own header
    // words, where the file has them, say what it is before its length does.
    for (const MzConstant& field : MZ_CONSTANTS) {
        // The table is in rising order of offset, so once one word lies beyond the file the rest
        // do too. A row out of order would end the checks early.
        if (field.offset + 2 > file.size()) break;
        const uint16_t value = Word(file, field.offset);
        if (value != field.value)
            Fail(NOT_PICTURE, std::string(field.name) + " (word at file offset " +
                                  Hex(field.offset) + ") is " + Count(value) +
                                  "; a picture executable has " + Count(field.value));
    }
    // From here on every header word can be read, which DescribedSize relies on.
    if (file.size() < MZ_HEADER_SIZE)
        Fail(TRUNCATED,
             "the file has " + Count(file.size()) + " bytes, fewer than the 64-byte MZ header");
    const auto reserved = std::find_if(file.begin() + MZ_RESERVED, file.begin() + MZ_HEADER_SIZE,
                                       [](uint8_t b) { return b != 0; });
    if (reserved != file.begin() + MZ_HEADER_SIZE)
        Fail(NOT_PICTURE, "reserved MZ header byte at file offset " +
                              Hex(static_cast<size_t>(reserved - file.begin())) + " is " +
                              Hex(*reserved, 2) +
                              "; a picture executable keeps 0x001C to 0x003F zero");
}

// The file size that the two size words describe.
size_t DescribedSize(std::span<const uint8_t> file) {
    const uint16_t last_page_bytes = Word(file, MZ_LAST_PAGE_BYTES);
    const uint16_t pages = Word(file, MZ_PAGES);
    // The last page holds 1 to 511 bytes, or is full when the word is 0; 512 itself is not
    // written.
    if (last_page_bytes >= PAGE_SIZE)
        Fail(NOT_PICTURE, "bytes in the last page (word at file offset 0x0002) is " +
                              Count(last_page_bytes) + ", above 511");
    // With 0 pages the subtraction below could wrap round to a huge size.
    if (pages == 0) Fail(NOT_PICTURE, "number of pages (word at file offset 0x0004) is 0");
    // Three pages with 100 bytes in the last give 1536 - 412 = 1124; with 0 in that word they give
    // the full 1536.
    return pages * PAGE_SIZE - (last_page_bytes == 0 ? 0 : PAGE_SIZE - last_page_bytes);
}

// Copies the fields without judging them; the caller passes the result to HeaderProblem. Only the
// signature is checked here, because it cannot become a string without its end.
PictureDescription DescriptionFromHeader(const picture::PictureHeader& header,
                                         std::span<const uint8_t> image) {
    PictureDescription pic;
    pic.width = header.width;
    pic.height = header.height;
    pic.bytes_per_row = header.bytes_per_row;
    pic.bits_per_pixel = header.bits_per_pixel;
    pic.compression = header.compression;
    for (size_t i = 0; i < pic.reserved_words.size(); ++i)
        pic.reserved_words[i] = header.reserved_words[i];
    std::copy_n(image.begin() + picture::PALETTE_OFFSET, pic.palette.size(), pic.palette.begin());
    // The search is bounded by the array, so a signature without NUL is found out rather than read
    // past its end.
    const char* end = std::find(std::begin(header.signature), std::end(header.signature), '\0');
    if (end == std::end(header.signature))
        Fail(INCONSISTENT, "the generator signature at image offset " + Hex(SIGNATURE_OFFSET) +
                               " has no NUL byte in its 25 bytes");
    // Bytes after the first NUL are not kept in the description.
    pic.signature.assign(std::begin(header.signature), end);
    return pic;
}

}  // namespace

// Checks everything before it allocates the file, and throws Error at the first problem. The
// result is the MZ header, the viewer padded to a paragraph, the stack gap and then the rows, in
// the form ReadPictureExecutable accepts.
std::vector<uint8_t> BuildPictureExecutable(std::span<const uint8_t> viewer_stub,
                                            const PictureDescription& pic,
                                            std::span<const uint8_t> rows) {
    // The reads of the entry jump below depend on this length.
    if (viewer_stub.size() < picture::VIEWER_CODE_OFFSET)
        Fail(CANNOT_BUILD, "the viewer stub has " + Count(viewer_stub.size()) +
                               " bytes, fewer than its header area and palette (0x0336)");
    if (viewer_stub[picture::ENTRY_JUMP_OFFSET] != ENTRY_JUMP)
        Fail(CANNOT_BUILD, "the viewer stub begins with " + Hex(viewer_stub[0], 2) +
                               " instead of the entry jump 0xE9");
    // The viewer ends on a paragraph because the stack segment, counted in paragraphs, must be
    // able to name its end.
    const size_t viewer_end = RoundToParagraph(viewer_stub.size());
    // The rows' offset is viewer_end plus the gap and must fit 16 bits. A stub of 0xFDF0 bytes
    // puts the rows at 0xFFF0; one byte more would put them at 0x10000 and is refused. It also
    // keeps the later casts of the stub's size from losing bits.
    if (viewer_end + picture::STACK_GAP >= SEGMENT_SIZE)
        Fail(CANNOT_BUILD,
             "the viewer stub of " + Count(viewer_stub.size()) +
                 " bytes and the 512-byte stack gap leave the 16-bit picture-data offset no room");
    const uint16_t entry = EntryTarget(viewer_stub);
    // Compared with the stub's real size, not the rounded one, so that the jump cannot lead into
    // the padding.
    if (entry < picture::VIEWER_CODE_OFFSET || entry >= viewer_stub.size())
        Fail(CANNOT_BUILD, "the viewer stub's entry jump leads to image offset " + Hex(entry) +
                               ", outside its code (0x0336 to " + Hex(viewer_stub.size()) + ")");
    // Must precede MeasureRows, which goes by this description to find where each row ends.
    if (auto problem = HeaderProblem(pic)) Fail(CANNOT_BUILD, *problem);
    // The header field has 25 bytes, one of them for the closing NUL. A NUL inside the text would
    // cut it short when the file is read back.
    if (pic.signature.size() > SIGNATURE_MAX_LENGTH ||
        pic.signature.find('\0') != std::string::npos)
        Fail(CANNOT_BUILD, "the generator signature must be at most 24 bytes without NUL, not \"" +
                               pic.signature + "\"");

    const RowExtent extent = MeasureRows(pic, rows);
    // The rows must fill the height exactly: this catches too few, and the next test catches bytes
    // left over.
    if (extent.complete_rows < pic.height)
        Fail(CANNOT_BUILD, "the rows end inside row " +
                               Count(static_cast<size_t>(extent.complete_rows)) +
                               " (counting from 0) of " + Count(static_cast<size_t>(pic.height)));
    if (extent.size < rows.size())
        Fail(CANNOT_BUILD, BytesFollow(rows.size() - extent.size) + " the last of the " +
                               Count(static_cast<size_t>(pic.height)) + " rows");
    const uint16_t picture_data_offset =
        picture::PictureDataOffset(static_cast<uint16_t>(viewer_stub.size()));
    if (auto problem = RowOffsetProblem(picture_data_offset, extent.row_sizes))
        Fail(CANNOT_BUILD, *problem);
    const size_t file_size = MZ_HEADER_SIZE + picture_data_offset + rows.size();
    // Rounds up, so 1124 bytes take 3 pages.
    const size_t pages = (file_size + PAGE_SIZE - 1) / PAGE_SIZE;
    if (pages > MAX_PAGES)
        Fail(CANNOT_BUILD,
             "the file would be " + Count(file_size) + " bytes, more than 65535 pages of 512");
    // A separate and tighter kind of limit than the page count: the file may be describable and
    // still not load. The MZ header is not part of the load image.
    if (file_size - MZ_HEADER_SIZE > MAX_LOAD_IMAGE)
        Fail(CANNOT_BUILD,
             "the load image would be " + Count(file_size - MZ_HEADER_SIZE) +
                 " bytes, more than the " + Count(MAX_LOAD_IMAGE) +
                 " that DOS can load into conventional memory; use fewer bits per pixel, "
                 "run-length coding or a smaller picture");

    // The zero fill matters: the reserved header bytes, the padding after the viewer and the stack
    // gap are not written again, and the reader insists on zeros in the reserved bytes and the
    // gap.
    std::vector<uint8_t> file(file_size, 0);
    const std::span<uint8_t> mz(file.data(), MZ_HEADER_SIZE);
    std::copy(std::begin(MZ_SIGNATURE), std::end(MZ_SIGNATURE), mz.begin());
    // Gives 0 for a full last page, which is how DescribedSize reads it; 1124 bytes give 100.
    PutWord(mz, MZ_LAST_PAGE_BYTES, static_cast<uint16_t>(file_size % PAGE_SIZE));
    PutWord(mz, MZ_PAGES, static_cast<uint16_t>(pages));
    for (const MzConstant& field : MZ_CONSTANTS) PutWord(mz, field.offset, field.value);
    // The stack segment begins where the viewer ends, and the stack pointer starts at the gap's
    // size, so the stack grows down from the rows towards the viewer. The division is exact after
    // the rounding, and the reader finds the viewer's end from this word.
    PutWord(mz, MZ_STACK_SEGMENT, static_cast<uint16_t>(viewer_end / PARAGRAPH_SIZE));

    const std::span<uint8_t> image = std::span(file).subspan(MZ_HEADER_SIZE);
    // The whole stub goes in first; the header and palette are then laid over its own. The other
    // order would lose them.
    std::copy(viewer_stub.begin(), viewer_stub.end(), image.begin());
    // Zeroed, so that the signature copied in below always ends in a NUL.
    picture::PictureHeader header{};
    for (size_t i = 0; i < pic.reserved_words.size(); ++i)
        header.reserved_words[i] = pic.reserved_words[i];
    header.picture_data_offset = picture_data_offset;
    header.width = static_cast<int16_t>(pic.width);
    header.height = static_cast<int16_t>(pic.height);
    header.bytes_per_row = static_cast<int16_t>(pic.bytes_per_row);
    header.bits_per_pixel = static_cast<int16_t>(pic.bits_per_pixel);
    header.compression = static_cast<int16_t>(pic.compression);
    std::copy(pic.signature.begin(), pic.signature.end(), header.signature);
    // Copied as raw bytes, which gives the file's byte order only on a little-endian host, as
    // asserted at the top.
    std::memcpy(&image[picture::HEADER_OFFSET], &header, sizeof header);
    std::copy(pic.palette.begin(), pic.palette.end(), image.begin() + picture::PALETTE_OFFSET);
    std::copy(rows.begin(), rows.end(), image.begin() + picture_data_offset);
    return file;
}

// Checks the file from the outside in: MZ header, size, viewer, stack gap, picture header, rows.
// Later steps read only what earlier ones have shown to be there, and the order also decides which
// kind of failure is reported when several apply. The caller gets a complete picture or an Error.
ParsedPicture ReadPictureExecutable(std::span<const uint8_t> file) {
    CheckMzHeader(file);
    const size_t described = DescribedSize(file);
    // Leaves at least one byte in the image, enough for the test of the jump's first byte.
    if (described <= MZ_HEADER_SIZE)
        Fail(NOT_PICTURE, "the MZ header describes a file of " + Count(described) +
                              " bytes, leaving no load image");
    if (described > file.size())
        Fail(TRUNCATED, "the MZ header says " + Count(described) + " bytes but the file has " +
                            Count(file.size()) + " (missing from file offset " +
                            Count(file.size()) + ")");
    // Extra bytes are refused as well, so from here on the end of the file is the end of the
    // image.
    if (described < file.size())
        Fail(INCONSISTENT, "the MZ header says " + Count(described) + " bytes but the file has " +
                               Count(file.size()) + " (bytes from file offset " + Count(described) +
                               " on are not loaded)");

    const std::span<const uint8_t> image = file.subspan(MZ_HEADER_SIZE);
    if (image[picture::ENTRY_JUMP_OFFSET] != ENTRY_JUMP)
        Fail(NOT_PICTURE, "image offset 0 (file offset 0x0040) holds " + Hex(image[0], 2) +
                              " instead of the entry jump 0xE9");
    const uint16_t stack_segment = Word(file, MZ_STACK_SEGMENT);
    // The stack segment is the only MZ word that tells where the viewer ends; the sizes of all
    // later parts follow from it.
    const size_t viewer_end = picture::ViewerEndOfStackSegment(stack_segment);
    const std::string stack_field =
        "the initial stack segment " + Hex(stack_segment) + " (word at file offset 0x000E)";
    if (viewer_end <= picture::VIEWER_CODE_OFFSET)
        Fail(NOT_PICTURE, stack_field + " puts the viewer's end at image offset " +
                              Hex(viewer_end) + ", inside the header area and palette (to 0x0336)");
    // The same limit as in BuildPictureExecutable, and the reason both offsets fit 16 bits in the
    // layout below.
    if (viewer_end + picture::STACK_GAP >= SEGMENT_SIZE)
        Fail(NOT_PICTURE,
             stack_field + " puts the stack gap past the reach of the 16-bit picture-data offset");
    const size_t picture_data_offset = viewer_end + picture::STACK_GAP;
    // Once this holds, the entry displacement, the picture header, the palette and the gap can be
    // read without further length checks. EntryTarget must not be called before it.
    if (image.size() < picture_data_offset)
        Fail(TRUNCATED, "the load image ends at image offset " + Hex(image.size()) +
                            ", before the end of the viewer and its stack gap at " +
                            Hex(picture_data_offset));
    const uint16_t entry = EntryTarget(image);
    // Tested apart from EntryLeadsIntoCode to give its own message, so that the call after it can
    // fail only on zero bytes.
    if (entry < picture::VIEWER_CODE_OFFSET || entry >= viewer_end)
        Fail(NOT_PICTURE, "the entry jump at image offset 0 leads to image offset " + Hex(entry) +
                              ", outside the viewer's code (0x0336 to " + Hex(viewer_end) + ")");
    if (!EntryLeadsIntoCode(image, viewer_end)) {
        const std::string span = Hex(entry) + ", to its end at " + Hex(viewer_end);
        Fail(NOT_PICTURE,
             "the viewer holds only zero bytes from where its entry jump leads, "
             "image offset " +
                 span + ": DOS would run into no code");
    }
    const auto gap_begin = image.begin() + static_cast<std::ptrdiff_t>(viewer_end);
    // Searches for the first byte that is not zero so that the message can name its place, both in
    // the image and in the file.
    const auto gap_byte =
        std::find_if(gap_begin, gap_begin + picture::STACK_GAP, [](uint8_t b) { return b != 0; });
    if (gap_byte != gap_begin + picture::STACK_GAP) {
        const size_t at = static_cast<size_t>(gap_byte - image.begin());
        Fail(INCONSISTENT, "the stack gap holds " + Hex(*gap_byte, 2) + " at image offset " +
                               Hex(at) + " (file offset " + Hex(MZ_HEADER_SIZE + at) +
                               "); a picture executable has it all zero");
    }

    picture::PictureHeader header;
    std::memcpy(&header, &image[picture::HEADER_OFFSET], sizeof header);
    // The place of the rows is recorded twice, in the picture header and through the stack
    // segment. The two must agree, or the viewer and this reader would look for the rows in
    // different places.
    if (header.picture_data_offset != picture_data_offset)
        Fail(INCONSISTENT, "the picture-data offset at image offset " + Hex(DATA_OFFSET_FIELD) +
                               " holds " + Hex(header.picture_data_offset) +
                               ", but the stack segment " + Hex(stack_segment) +
                               " puts the rows at " + Hex(picture_data_offset));
    // The rows and layout stay empty until every check has passed.
    ParsedPicture parsed{DescriptionFromHeader(header, image), {}, {}};
    const PictureDescription& pic = parsed.pic;
    // Must come before the rows are measured, since their sizes are worked out from these fields.
    if (auto problem = HeaderProblem(pic)) Fail(UNSHOWABLE_HEADER, *problem);

    const size_t rows_file_offset = MZ_HEADER_SIZE + picture_data_offset;
    const std::span<const uint8_t> rows = image.subspan(picture_data_offset);
    const RowExtent extent = MeasureRows(pic, rows);
    if (extent.complete_rows < pic.height) {
        // Raw rows all have one size, so the message can say how many bytes were expected. Coded
        // rows have no size known beforehand, so there the message names the row in which the data
        // end.
        if (!IsRunLengthCoded(pic))
            Fail(TRUNCATED, "the header describes " + Count(static_cast<size_t>(pic.height)) +
                                " rows of " + Count(RawRowSize(pic)) + " bytes (" +
                                Count(static_cast<size_t>(pic.height) * RawRowSize(pic)) +
                                " bytes from file offset " + Hex(rows_file_offset) + ") but only " +
                                Count(rows.size()) + " row bytes follow");
        Fail(TRUNCATED,
             "run-length data end inside row " + Count(static_cast<size_t>(extent.complete_rows)) +
                 " (counting from 0) of the " + Count(static_cast<size_t>(pic.height)) +
                 " rows the header describes; the row begins at file offset " +
                 Hex(rows_file_offset + extent.size) + " and the file ends at " + Hex(file.size()));
    }
    // Needs the sizes of all rows, so it follows the test that they are complete.
    if (auto problem = RowOffsetProblem(picture_data_offset, extent.row_sizes))
        Fail(UNSHOWABLE_ROWS, *problem);
    if (extent.size < rows.size())
        Fail(INCONSISTENT, BytesFollow(rows.size() - extent.size) +
                               " the last row (from file offset " +
                               Hex(rows_file_offset + extent.size) + ")");

    // The narrowing casts lose nothing, because the viewer's end plus the gap was found to be
    // below 64 KB.
    parsed.layout = FileLayout{
        .file_size = file.size(),
        .last_page_bytes = Word(file, MZ_LAST_PAGE_BYTES),
        .pages = Word(file, MZ_PAGES),
        .stack_segment = stack_segment,
        .entry_offset = entry,
        .viewer_end = static_cast<uint16_t>(viewer_end),
        .picture_data_offset = static_cast<uint16_t>(picture_data_offset),
        .rows_file_offset = rows_file_offset,
        .rows_size = rows.size(),
    };
    // Copied, so the result does not depend on the caller's file buffer.
    parsed.rows.assign(rows.begin(), rows.end());
    return parsed;
}

// Looks only at the viewer and does not throw for a damaged picture, so it can describe files that
// ReadPictureExecutable refuses. A file without a full MZ header gives the default result.
CarriedViewer CompareViewer(std::span<const uint8_t> file, std::span<const uint8_t> viewer_stub) {
    if (file.size() < MZ_HEADER_SIZE ||
        !std::equal(std::begin(MZ_SIGNATURE), std::end(MZ_SIGNATURE), file.begin()))
        return {};
    const std::span<const uint8_t> image = file.subspan(MZ_HEADER_SIZE);
    const size_t end = picture::ViewerEndOfStackSegment(Word(file, MZ_STACK_SEGMENT));
    // The end must lie inside the image and past the palette; EntryLeadsIntoCode and the
    // comparisons below read up to it unchecked.
    if (end <= picture::VIEWER_CODE_OFFSET || end > image.size())
        return {ViewerMatch::NO_VIEWER, end};
    if (!EntryLeadsIntoCode(image, end)) return {ViewerMatch::NO_CODE, end};
    const size_t stub_size = viewer_stub.size();
    // The header and palette are left out because they differ from picture to picture; the bytes
    // before them, the code after them and the zero padding must match. The size tests come first:
    // with the rounded stub size equal to end, the stub's size cannot exceed the image, so the
    // ranges stay in bounds.
    const bool same =
        stub_size > picture::VIEWER_CODE_OFFSET && end == RoundToParagraph(stub_size) &&
        std::equal(image.begin(), image.begin() + picture::HEADER_OFFSET, viewer_stub.begin()) &&
        std::equal(image.begin() + picture::VIEWER_CODE_OFFSET,
                   image.begin() + static_cast<std::ptrdiff_t>(stub_size),
                   viewer_stub.begin() + picture::VIEWER_CODE_OFFSET) &&
        AllZero(image.subspan(stub_size, end - stub_size));
    return {same ? ViewerMatch::SAME : ViewerMatch::DIFFERENT, end};
}

// Runs the full reader and drops its result, so a check and a read cannot disagree. Only Error
// becomes a message; other exceptions, such as a failed allocation, pass through to the caller.
std::optional<std::string> CheckPictureExecutable(std::span<const uint8_t> file) {
    try {
        ReadPictureExecutable(file);
    } catch (const Error& error) {
        return error.what();
    }
    return std::nullopt;
}

}  // namespace format
