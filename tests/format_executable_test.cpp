// Picture executables as files: the figures of the layout rules, round trips, and the checker.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "described_picture.hpp"
#include "dos_programs.hpp"
#include "format/error.hpp"
#include "format/executable.hpp"
#include "format/rows.hpp"

namespace {

using testing_support::Described;
using testing_support::HelloExe;

using Bytes = std::vector<uint8_t>;

// The example viewer ends on a multiple of 16, so no fill is added: its stack segment is 0x2770 /
// 16 = 0x0277 and the rows start 0x200 bytes later, at image offset 0x2970. A value that is not a
// multiple of 16 would shift the literal offsets that the tests below repeat.
constexpr size_t EXAMPLE_VIEWER_END = 0x2770;
// Must lie from image offset 0x0336, where the code begins after the palette, up to the viewer's
// end; the checker refuses an entry jump that leads anywhere else.
constexpr uint16_t EXAMPLE_ENTRY = 0x0400;

// A stand-in for the viewer: the entry jump, a header area and palette full of 0xAA that the
// writer must replace, and code bytes that it must leave alone.
Bytes FakeStub(size_t size, uint16_t entry = EXAMPLE_ENTRY) {
    // The size must be at least 3, because the entry jump is written over the first three bytes
    // without a check.
    Bytes stub(size);
    for (size_t i = 0; i < size; ++i)
        stub[i] = i < picture::VIEWER_CODE_OFFSET ? 0xAA : static_cast<uint8_t>(i * 7 + 1);
    // A near jump counts from the end of its own three bytes, hence the 3 taken off. Entry 0x0400
    // gives 0x03FD, stored low byte first as E9 FD 03.
    const uint16_t displacement = static_cast<uint16_t>(entry - 3);
    stub[0] = 0xE9;
    stub[1] = static_cast<uint8_t>(displacement);
    stub[2] = static_cast<uint8_t>(displacement >> 8);
    return stub;
}

// A header with every field set, so that a round trip shows each one: a palette of distinct
// values, a signature and the reserved words.
format::PictureDescription Labelled(format::PictureDescription pic) {
    // The values count down from 255 and wrap after 256 bytes, so neighbouring palette bytes
    // differ and a palette written one byte off would not compare equal.
    for (size_t i = 0; i < pic.palette.size(); ++i) pic.palette[i] = static_cast<uint8_t>(255 - i);
    pic.signature = "picexe test 1.0";
    pic.reserved_words = {0xA7CE, 1, 5};
    return pic;
}

// The arguments are width, height, bits per pixel, compression and bytes per row, as the header
// words checked below show. At 640 bytes per row the 480 raw rows take 307,200 bytes.
format::PictureDescription ExamplePicture() { return Labelled(Described(640, 480, 8, 1, 640)); }

Bytes Pattern(size_t size) {
    Bytes bytes(size);
    // The period of 251 divides neither 256 nor 640, so rows do not repeat one another: with
    // 640-byte rows, row 0 starts with 0 and row 1 with 640 % 251 = 138. Rows copied from the
    // wrong place therefore show.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
    return bytes;
}

uint16_t Word(const Bytes& file, size_t offset) {
    // Words are little-endian, and the shift binds before the OR. The offset is not checked, so
    // the caller must know that both bytes are within the file.
    return static_cast<uint16_t>(file[offset] | file[offset + 1] << 8);
}

void PutWord(Bytes& file, size_t offset, uint16_t value) {
    file[offset] = static_cast<uint8_t>(value);
    file[offset + 1] = static_cast<uint8_t>(value >> 8);
}

// Cuts or grows the file and rewrites the size words to match, as a careless writer would.
void ResizeWithSizeWords(Bytes& file, size_t size) {
    file.resize(size, 0);
    // The MZ header stores the size as the bytes used in the last 512-byte page and the count of
    // pages, the partial one included. For 64 + 0x2800 = 10,304 bytes that is 64 and 21; a
    // multiple of 512 stores 0 and only full pages. With both words matching the new size, the
    // checker gets past its size comparison to the problem that a case is about.
    PutWord(file, 0x02, static_cast<uint16_t>(size % 512));
    PutWord(file, 0x04, static_cast<uint16_t>((size + 511) / 512));
}

Bytes ExampleFile() {
    return format::BuildPictureExecutable(FakeStub(EXAMPLE_VIEWER_END), ExamplePicture(),
                                          Pattern(640 * 480));
}

TEST(FormatExecutable, ExampleFileFollowsTheLayoutTable) {
    const Bytes stub = FakeStub(EXAMPLE_VIEWER_END);
    const Bytes rows = Pattern(640 * 480);
    const Bytes file = format::BuildPictureExecutable(stub, ExamplePicture(), rows);
    // 64 bytes of MZ header, 0x2970 = 10,608 bytes of viewer and stack gap, and 307,200 bytes of
    // rows make 317,872. ASSERT is needed here because the checks below index the file at fixed
    // offsets.
    ASSERT_EQ(file.size(), 317872u);

    // The size words come from 317,872 = 620 * 512 + 432, so 621 pages with 432 bytes in the last.
    // Stack segment 0x0277 with pointer 0x200 puts the top of the stack at image offset 0x2970,
    // exactly where the rows begin, so the stack grows down through the gap towards the viewer.
    // Code segment and instruction pointer are both 0, which starts the program at the entry jump.
    const struct {
        size_t offset;
        uint16_t value;
    } mz_words[] = {
        {0x00, 0x5A4D}, {0x02, 432},    {0x04, 621},    {0x06, 0},     {0x08, 4},
        {0x0A, 0},      {0x0C, 0xFFFF}, {0x0E, 0x0277}, {0x10, 0x200}, {0x12, 0},
        {0x14, 0},      {0x16, 0},      {0x18, 0x40},   {0x1A, 0},
    };
    for (const auto& field : mz_words)
        EXPECT_EQ(Word(file, field.offset), field.value) << "MZ offset " << field.offset;
    for (size_t offset = 0x1C; offset < 0x40; ++offset)
        EXPECT_EQ(file[offset], 0) << "MZ offset " << offset;

    // The load image starts after the four header paragraphs of 16 bytes, so a file offset is an
    // image offset plus 64.
    const size_t image = 64;
    // These words sit at odd offsets because the three-byte entry jump comes first. The word at
    // 0x09 is the picture-data offset, which the writer works out from the viewer's size; the
    // others come from the description.
    const struct {
        size_t offset;
        uint16_t value;
    } header_words[] = {
        {0x03, 0xA7CE}, {0x05, 1},   {0x07, 5}, {0x09, 0x2970}, {0x0B, 640},
        {0x0D, 480},    {0x0F, 640}, {0x11, 8}, {0x13, 1},
    };
    for (const auto& field : header_words)
        EXPECT_EQ(Word(file, image + field.offset), field.value) << "image offset " << field.offset;
    EXPECT_TRUE(std::equal(stub.begin(), stub.begin() + 3, file.begin() + image));
    // The stub holds 0xAA in these bytes, so zeros here prove that the writer clears the area
    // instead of leaving the stub's content.
    EXPECT_EQ(Bytes(file.begin() + image + 0x15, file.begin() + image + 0x1D), Bytes(8, 0));
    const std::string signature = "picexe test 1.0";
    EXPECT_EQ(
        std::string(file.begin() + image + 0x1D, file.begin() + image + 0x1D + signature.size()),
        signature);
    // The signature field is 25 bytes long, from 0x1D to 0x36. The 15 characters of the test
    // signature leave 10 bytes, which must be NUL and not the stub's 0xAA.
    EXPECT_EQ(Bytes(file.begin() + image + 0x1D + signature.size(), file.begin() + image + 0x36),
              Bytes(25 - signature.size(), 0));
    const auto palette = ExamplePicture().palette;
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), file.begin() + image + 0x36));
    EXPECT_TRUE(std::equal(stub.begin() + 0x336, stub.end(), file.begin() + image + 0x336));
    // The 0x200 bytes between the viewer's end and the rows are the stack gap. File offset 0x29B0
    // in the next check is the gap's end, 0x2970, plus the 64-byte MZ header.
    EXPECT_EQ(Bytes(file.begin() + image + 0x2770, file.begin() + image + 0x2970), Bytes(512, 0));
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), file.begin() + 0x29B0));
}

TEST(FormatExecutable, SizeFiguresFollowTheViewerAndTheRows) {
    // The file size is 64 + the viewer's end rounded up to 16 + 512 + the row bytes. A stub of
    // 0x2771 bytes rounds up to 0x2780, giving segment 0x0278 and rows at 0x2980. With 80 row
    // bytes the file is 10,752 = 21 * 512 bytes, so the last-page word is 0 and no extra page is
    // counted. The smallest viewer has a single code byte: 0x0337 rounds up to 0x0340, rows begin
    // at 0x0540, and 64 + 1,344 + 1 = 1,409.
    const struct {
        const char* name;
        size_t stub_size;
        int width;  // one raw row of one byte per pixel
        uint16_t stack_segment, picture_data_offset, last_page_bytes, pages;
        size_t file_size;
    } cases[] = {
        {"example viewer", 0x2770, 100, 0x0277, 0x2970, 20, 22, 10772},
        {"viewer end rounded up", 0x2771, 100, 0x0278, 0x2980, 36, 22, 10788},
        {"file fills its last page", 0x2770, 80, 0x0277, 0x2970, 0, 21, 10752},
        {"smallest viewer", 0x0337, 1, 0x0034, 0x0540, 385, 3, 1409},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const format::PictureDescription pic = Labelled(Described(c.width, 1, 8, 1, c.width));
        // The entry is 0x0336, the first code byte, since the default 0x0400 would lie outside the
        // smallest viewer.
        const Bytes file =
            format::BuildPictureExecutable(FakeStub(c.stub_size, 0x0336), pic, Pattern(c.width));
        const format::ParsedPicture parsed = format::ReadPictureExecutable(file);
        EXPECT_EQ(parsed.layout, (format::FileLayout{
                                     .file_size = c.file_size,
                                     .last_page_bytes = c.last_page_bytes,
                                     .pages = c.pages,
                                     .stack_segment = c.stack_segment,
                                     .entry_offset = 0x0336,
                                     .viewer_end = static_cast<uint16_t>(c.stack_segment * 16),
                                     .picture_data_offset = c.picture_data_offset,
                                     .rows_file_offset = 64u + c.picture_data_offset,
                                     .rows_size = static_cast<size_t>(c.width),
                                 }));
        // Starting at the stub's own end covers both the fill up to a multiple of 16 and the stack
        // gap. For the stub of 0x2771 bytes that is 15 + 512 zero bytes.
        for (size_t offset = 64 + c.stub_size; offset < 64u + c.picture_data_offset; ++offset)
            ASSERT_EQ(file[offset], 0) << "file offset " << offset;
    }
}

TEST(FormatExecutable, ReadGivesBackWhatWasBuilt) {
    // The set mixes raw and run-length coded rows at 8, 4 and 1 bits per pixel. The last picture
    // stores 40 bytes per row for a width of 33, so its rows are longer than the visible pixels.
    const format::PictureDescription pics[] = {
        ExamplePicture(), Labelled(Described(640, 350, 4, picture::COMPRESSION_RLE, 0)),
        Labelled(Described(720, 348, 1, 0, 90)),
        Labelled(Described(33, 7, 8, picture::COMPRESSION_RLE, 40))};
    for (const format::PictureDescription& pic : pics) {
        SCOPED_TRACE(testing::Message()
                     << pic.width << "x" << pic.height << " " << pic.bits_per_pixel << " bpp");
        Bytes indices(static_cast<size_t>(pic.width * pic.height));
        // Runs of 37 equal pixels give the run-length coder something to pack, and because 37
        // divides none of the widths, runs also cross row ends. The modulus keeps each index
        // within the picture's colours, for example 0 to 15 at 4 bits per pixel.
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<uint8_t>((i / 37) % (1 << std::min(pic.bits_per_pixel, 8)));
        const Bytes rows = format::EncodeRows(pic, indices);
        const Bytes file = format::BuildPictureExecutable(FakeStub(EXAMPLE_VIEWER_END), pic, rows);
        EXPECT_EQ(format::CheckPictureExecutable(file), std::nullopt);
        const format::ParsedPicture parsed = format::ReadPictureExecutable(file);
        EXPECT_EQ(parsed.pic, pic);
        EXPECT_EQ(parsed.rows, rows);
        EXPECT_EQ(parsed.layout.entry_offset, EXAMPLE_ENTRY);
        // The same offset holds for all four pictures because it depends on the viewer's size and
        // not on the picture.
        EXPECT_EQ(parsed.layout.rows_file_offset, 0x29B0u);
    }
}

TEST(FormatExecutable, BuildRefusesWhatTheViewerCannotCarry) {
    const format::PictureDescription tiny = Labelled(Described(4, 2, 8, 1, 4));
    // Bytes from 0xC0 up cannot be stored as literals, since those top two bits mark a run. Each
    // of the 32,760 alternating values therefore takes two bytes, and the coded row has 65,520.
    // Equal neighbours would join into runs and the row would fit.
    const format::PictureDescription wide_rle =
        Labelled(Described(32760, 1, 8, picture::COMPRESSION_RLE, 32760));
    Bytes high_bytes(32760);  // alternating, so each one is stored as C1 v
    for (size_t i = 0; i < high_bytes.size(); ++i) high_bytes[i] = i % 2 ? 0xC9 : 0xC8;
    // Each case breaks one rule, several of them by the smallest step: a stub of 0x335 bytes is
    // one short of the header and palette, and a viewer of 0xFE00 bytes plus the 0x200-byte gap
    // comes to 0x10000, one more than a 16-bit offset can reach.
    const struct {
        const char* name;
        Bytes stub;
        format::PictureDescription pic;
        Bytes rows;
        const char* message;
    } cases[] = {
        {"stub without palette room", FakeStub(0x335, 0x10), tiny, Pattern(8),
         "fewer than its header area"},
        {"stub without entry jump",
         [] {
             Bytes s = FakeStub(0x2770);
             s[0] = 0xEB;
             return s;
         }(),
         tiny, Pattern(8), "begins with 0xEB instead of the entry jump 0xE9"},
        {"entry jump into the header", FakeStub(0x2770, 0x0040), tiny, Pattern(8),
         "entry jump leads to image offset 0x0040"},
        {"viewer and stack past 64 KB", FakeStub(0xFE00), tiny, Pattern(8), "stack gap"},
        {"bits per pixel 0", FakeStub(0x2770), Labelled(Described(4, 2, 0, 1, 4)), Pattern(8),
         "bits per pixel is 0 at image offset 0x0011"},
        {"long signature", FakeStub(0x2770),
         [&] {
             auto s = tiny;
             // The field has 25 bytes and needs a closing NUL, so 24 characters are the most it
             // can hold.
             s.signature = std::string(25, 'x');
             return s;
         }(),
         Pattern(8), "signature"},
        {"rows one byte short", FakeStub(0x2770), tiny, Pattern(7), "rows end inside row 1"},
        {"rows one byte long", FakeStub(0x2770), tiny, Pattern(9),
         "1 byte follows the last of the 2 rows"},
        // Row 1 starts at offset 32767 and ends at 65534; row 2 starts at 15 + 32767.
        {"raw rows past the 16-bit offset", FakeStub(0x2770),
         Labelled(Described(32767, 3, 8, 1, 32767)), Pattern(3 * 32767),
         "row 2 (counting from 0) stores 32767 bytes from source offset 0x800E"},
        {"coded row past the 16-bit offset", FakeStub(0x2770), wide_rle,
         format::EncodeRows(wide_rle, high_bytes),
         "row 0 (counting from 0) stores 65520 bytes from source offset 0x2970"},
        // 0x2970 + 944 * 640 = 614,768 bytes of load image, 368 more than DOS is given.
        {"load image past conventional memory", FakeStub(0x2770),
         Labelled(Described(640, 944, 8, 1, 640)), Pattern(640 * 944),
         "load image would be 614768 bytes, more than the 614400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            format::BuildPictureExecutable(c.stub, c.pic, c.rows);
            // Records the failure without leaving the loop, so the remaining cases still run. Only
            // format::Error is caught; an exception of another type leaves the loop and fails the
            // whole test.
            ADD_FAILURE() << "built";
        } catch (const format::Error& error) {
            // Looks for a part of the message, so the wording around it may change as long as the
            // figures named in the case stay.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// Together with the 944-row case above this fixes the limit of 614,400 bytes from both sides: 943
// rows leave 272 bytes, less than one more row of 640.
TEST(FormatExecutable, BuildTakesALoadImageUpToTheConventionalMemoryLimit) {
    // 0x2970 + 943 * 640 = 614,128 bytes: within the limit.
    EXPECT_NO_THROW(format::BuildPictureExecutable(
        FakeStub(0x2770), Labelled(Described(640, 943, 8, 1, 640)), Pattern(640 * 943)));
}

// An MZ program as a compiler would write it: relocations, a 512-byte header, its own stack.
Bytes PlainExe(uint16_t relocations) {
    Bytes file(1024, 0x90);
    std::fill(file.begin(), file.begin() + 512, 0);
    file[0] = 'M';
    file[1] = 'Z';
    PutWord(file, 0x02, 0);
    // Two full pages make 1,024 bytes, matching the file's size, so the checker cannot stop at a
    // size mismatch. The header's 32 paragraphs are 512 bytes, which leaves 512 bytes of load
    // image, and stack segment 0x0020 starts right after them.
    PutWord(file, 0x04, 2);
    // Only the count is set; the table itself stays zero. With 3 relocations the header size is
    // wrong as well, so that case also shows that the checker looks at the relocation count first.
    PutWord(file, 0x06, relocations);
    PutWord(file, 0x08, 32);
    PutWord(file, 0x0C, 0xFFFF);
    PutWord(file, 0x0E, 0x0020);
    PutWord(file, 0x10, 0x0400);
    PutWord(file, 0x18, 0x1E);
    return file;
}

// Stored rows of 8 equal bytes code as C8 v: two bytes per row, 4 rows.
Bytes SmallRleFile() {
    // The eight row bytes lie at file offsets 0x29B0 to 0x29B7. Keeping 5 of them ends the file
    // after the run byte of row 2, which begins at 0x29B4; growing to 9 leaves one byte over at
    // 0x29B8.
    const format::PictureDescription pic =
        Labelled(Described(8, 4, 8, picture::COMPRESSION_RLE, 8));
    return format::BuildPictureExecutable(FakeStub(EXAMPLE_VIEWER_END), pic,
                                          format::EncodeRows(pic, Bytes(32, 0x21)));
}

TEST(FormatExecutable, CheckNamesTheFirstProblem) {
    using Edit = std::function<void(Bytes&)>;
    // Must stay a constant with a constant initialiser: the edit lambdas below use it without
    // capturing it, which the language allows only for such a variable.
    const size_t image = 64;
    // The cases run roughly in the order of the file: MZ header, file size, entry jump and viewer,
    // stack gap, picture header, rows. A file can break several rules at once, and the expected
    // text then depends on which one the checker meets first, so reordering its checks can change
    // these messages.
    const struct {
        const char* name;
        std::function<Bytes()> make;
        Edit edit;
        const char* message;  // the whole message, or its start when it ends in "..."
    } cases[] = {
        {"text file",
         [] {
             const std::string t = "Hello, this is text.\n";
             return Bytes(t.begin(), t.end());
         },
         {},
         "not a picture executable: no MZ signature at file offset 0 (the file begins with 0x48 "
         "0x65)"},
        {"empty file",
         [] { return Bytes(); },
         {},
         "not a picture executable: no MZ signature at file offset 0 (the file has 0 bytes)"},
        {"cut inside the MZ header", ExampleFile, [](Bytes& f) { f.resize(30); },
         "truncated: the file has 30 bytes, fewer than the 64-byte MZ header"},
        {"small program, shorter than a picture's MZ header", HelloExe, {},
         "not a picture executable: header size in paragraphs (word at file offset 0x0008) is 2; "
         "a picture executable has 4"},
        {"plain program with relocations",
         [] { return PlainExe(3); },
         {},
         "not a picture executable: number of relocation entries (word at file offset 0x0006) is "
         "3; a picture executable has 0"},
        {"plain program without relocations",
         [] { return PlainExe(0); },
         {},
         "not a picture executable: header size in paragraphs (word at file offset 0x0008) is 32; "
         "a picture executable has 4"},
        {"other stack pointer", ExampleFile, [](Bytes& f) { PutWord(f, 0x10, 0x100); },
         "not a picture executable: initial stack pointer (word at file offset 0x0010) is 256; a "
         "picture executable has 512"},
        {"reserved MZ byte", ExampleFile, [](Bytes& f) { f[0x30] = 1; },
         "not a picture executable: reserved MZ header byte at file offset 0x0030..."},
        {"cut file", ExampleFile, [](Bytes& f) { f.resize(1000); },
         "truncated: the MZ header says 317872 bytes but the file has 1000 (missing from file "
         "offset 1000)"},
        {"bytes past the MZ size", ExampleFile, [](Bytes& f) { f.push_back(0); },
         "inconsistent: the MZ header says 317872 bytes but the file has 317873 (bytes from file "
         "offset 317872 on are not loaded)"},
        {"no entry jump", ExampleFile, [](Bytes& f) { f[image] = 0xB8; },
         "not a picture executable: image offset 0 (file offset 0x0040) holds 0xB8 instead of the "
         "entry jump 0xE9"},
        {"stack in the header area", ExampleFile, [](Bytes& f) { PutWord(f, 0x0E, 0x0010); },
         "not a picture executable: the initial stack segment 0x0010 (word at file offset 0x000E) "
         "puts the viewer's end at image offset 0x0100..."},
        {"entry jump into the palette", ExampleFile,
         [](Bytes& f) { PutWord(f, image + 1, 0x0100); },
         "not a picture executable: the entry jump at image offset 0 leads to image offset 0x0103, "
         "outside the viewer's code (0x0336 to 0x2770)"},
        {"viewer code all zero", ExampleFile,
         [](Bytes& f) { std::fill(f.begin() + image + 0x336, f.begin() + image + 0x2770, 0); },
         "not a picture executable: the viewer holds only zero bytes from where its entry jump "
         "leads, image offset 0x0400, to its end at 0x2770: DOS would run into no code"},
        {"load image ends in the stack gap", ExampleFile,
         [](Bytes& f) { ResizeWithSizeWords(f, 64 + 0x2800); },
         "truncated: the load image ends at image offset 0x2800, before the end of the viewer and "
         "its stack gap at 0x2970"},
        {"stack gap not zero", ExampleFile, [](Bytes& f) { f[image + 0x2900] = 7; },
         "inconsistent: the stack gap holds 0x07 at image offset 0x2900 (file offset 0x2940); a "
         "picture executable has it all zero"},
        {"stored picture-data offset differs", ExampleFile,
         [](Bytes& f) { PutWord(f, image + 0x09, 0x1234); },
         "inconsistent: the picture-data offset at image offset 0x0009 holds 0x1234, but the stack "
         "segment 0x0277 puts the rows at 0x2970"},
        {"signature without NUL", ExampleFile,
         [](Bytes& f) { std::fill(f.begin() + image + 0x1D, f.begin() + image + 0x36, 'x'); },
         "inconsistent: the generator signature at image offset 0x001D has no NUL byte in its 25 "
         "bytes"},
        {"bits per pixel 0", ExampleFile, [](Bytes& f) { PutWord(f, image + 0x11, 0); },
         "header cannot be shown: bits per pixel is 0 at image offset 0x0011; the format takes 1 "
         "to 32767"},
        {"negative width", ExampleFile, [](Bytes& f) { PutWord(f, image + 0x0B, 0xFFFF); },
         "header cannot be shown: width is -1 at image offset 0x000B..."},
        {"height 0", ExampleFile, [](Bytes& f) { PutWord(f, image + 0x0D, 0); },
         "header cannot be shown: height is 0 at image offset 0x000D..."},
        {"bytes per row 0", ExampleFile, [](Bytes& f) { PutWord(f, image + 0x0F, 0); },
         "header cannot be shown: bytes per row is 0 at image offset 0x000F..."},
        {"raw rows cut", ExampleFile, [](Bytes& f) { ResizeWithSizeWords(f, 0x29B0 + 5000); },
         "truncated: the header describes 480 rows of 640 bytes (307200 bytes from file offset "
         "0x29B0) but only 5000 row bytes follow"},
        {"coded rows cut", SmallRleFile, [](Bytes& f) { ResizeWithSizeWords(f, 0x29B0 + 5); },
         "truncated: run-length data end inside row 2 (counting from 0) of the 4 rows the header "
         "describes; "
         "the row begins at file offset 0x29B4 and the file ends at 0x29B5"},
        {"bytes after the last row", SmallRleFile,
         [](Bytes& f) { ResizeWithSizeWords(f, 0x29B0 + 9); },
         "inconsistent: 1 byte follows the last row (from file offset 0x29B8)"},
        {"coded row past the 16-bit offset",
         [] {
             // Raw rows of C1 C8 pairs, later marked run-length coded: each coded row then needs
             // twice the raw row's bytes.
             const format::PictureDescription pic = Labelled(Described(32760, 4, 8, 1, 32760));
             // Each C1 C8 pair decodes to a single byte 0xC8, so a coded row of 32,760 bytes takes
             // 65,520 stored bytes. The four raw rows hold 131,040 bytes, exactly two such coded
             // rows.
             Bytes rows(32760 * 4);
             for (size_t i = 0; i < rows.size(); ++i) rows[i] = i % 2 ? 0xC8 : 0xC1;
             return format::BuildPictureExecutable(FakeStub(EXAMPLE_VIEWER_END), pic, rows);
         },
         [](Bytes& f) {
             // Halving the height along with the change of compression makes the coded rows use up
             // the stored bytes exactly. Nothing is missing or left over, and the offset limit is
             // the only problem to report: 0x2970 + 65,520 is past 0xFFFF.
             PutWord(f, image + 0x0D, 2);
             PutWord(f, image + 0x13, picture::COMPRESSION_RLE);
         },
         "rows cannot be shown: row 0 (counting from 0) stores 65520 bytes from source offset "
         "0x2970, past the viewer's 16-bit offset limit 0xFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.make();
        // An empty edit means the file is wrong as made, and calling an empty std::function would
        // throw.
        if (c.edit) c.edit(file);
        const std::optional<std::string> problem = format::CheckPictureExecutable(file);
        // Stops the test here when the checker finds nothing, because the lines below read the
        // optional's value.
        ASSERT_TRUE(problem.has_value());
        std::string expected = c.message;
        if (expected.ends_with("...")) {
            // Drops the three dots, so that only the start of the message is compared.
            expected.resize(expected.size() - 3);
            EXPECT_EQ(problem->substr(0, expected.size()), expected) << *problem;
        } else {
            EXPECT_EQ(*problem, expected);
        }
        // Reading must refuse every file that the checker finds a problem in, so a caller cannot
        // get a picture by skipping the check.
        EXPECT_THROW(format::ReadPictureExecutable(file), format::Error);
    }
}

TEST(FormatExecutable, PlanarPictureIgnoresBytesPerRow) {
    // At 4 bits per pixel a raw row is four planes of 640 / 8 = 80 bytes, 320 in all, worked out
    // from the width. The stored bytes per row of -5 must therefore neither be refused nor change
    // the size of the two rows, 640 bytes.
    const format::PictureDescription pic = Labelled(Described(640, 2, 4, 0, -5));
    const Bytes file =
        format::BuildPictureExecutable(FakeStub(EXAMPLE_VIEWER_END), pic, Pattern(2 * 320));
    EXPECT_EQ(format::ReadPictureExecutable(file).layout.rows_size, 640u);
}

// A file carries the stub's viewer when its entry jump and code are the stub's and its viewer
// ends where the stub's does; the header area and palette belong to the picture.
TEST(FormatExecutable, CompareViewerTellsTheStubFromAnotherViewer) {
    // The stub ends at 0x276A, so the writer adds six zero bytes to reach 0x2770. The case that
    // edits 0x276D hits this fill, which counts as part of the viewer.
    const Bytes stub = FakeStub(EXAMPLE_VIEWER_END - 6);  // rounds up to 0x2770
    const Bytes file = format::BuildPictureExecutable(stub, ExamplePicture(), Pattern(640 * 480));
    const size_t image = 64;
    // Offset 0x40 lies in the palette, which belongs to the picture, so changing it still gives
    // SAME. Flipping the low bit of the jump's displacement moves the entry from 0x0400 to 0x03FF,
    // still inside the code, so the result is DIFFERENT and not a refusal. Zeroing from 0x0400
    // leaves code bytes before the entry, yet gives NO_CODE because nothing remains where the jump
    // leads.
    const struct {
        const char* name;
        std::function<void(Bytes&)> edit;
        format::ViewerMatch match;
    } cases[] = {
        {"as built", {}, format::ViewerMatch::SAME},
        {"another picture", [](Bytes& f) { f[image + 0x40] ^= 0xFF; }, format::ViewerMatch::SAME},
        {"one code byte", [](Bytes& f) { f[image + 0x1000] ^= 1; }, format::ViewerMatch::DIFFERENT},
        {"entry jump", [](Bytes& f) { f[image + 1] ^= 1; }, format::ViewerMatch::DIFFERENT},
        {"a byte in the fill to 16", [](Bytes& f) { f[image + 0x276D] = 1; },
         format::ViewerMatch::DIFFERENT},
        {"code all zero",
         [](Bytes& f) { std::fill(f.begin() + image + 0x336, f.begin() + image + 0x2770, 0); },
         format::ViewerMatch::NO_CODE},
        {"zero from the entry on",
         [](Bytes& f) { std::fill(f.begin() + image + 0x400, f.begin() + image + 0x2770, 0); },
         format::ViewerMatch::NO_CODE},
        {"no MZ header", [](Bytes& f) { f[0] = 'X'; }, format::ViewerMatch::NO_VIEWER},
    };
    for (const auto& c : cases) {
        Bytes edited = file;
        if (c.edit) c.edit(edited);
        EXPECT_EQ(format::CompareViewer(edited, stub).match, c.match) << c.name;
    }
    // A stub that ends one paragraph later is another viewer, whatever its bytes.
    Bytes longer = stub;
    // The added bytes are zero, like the file's fill and stack gap at the same offsets, so the
    // contents agree and only the end differs: 0x277A rounds up to 0x2780 instead of 0x2770.
    longer.resize(stub.size() + 16, 0);
    const format::CarriedViewer other = format::CompareViewer(file, longer);
    EXPECT_EQ(other.match, format::ViewerMatch::DIFFERENT);
    // The end reported is that of the viewer in the file, not that of the stub it is compared
    // with.
    EXPECT_EQ(other.end, EXAMPLE_VIEWER_END);
}

}  // namespace
