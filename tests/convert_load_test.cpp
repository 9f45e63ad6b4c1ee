// Loading: every PNG colour type and depth, the other formats, EXIF orientation, and refusals.
#include <gtest/gtest.h>
#include <spng.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "convert/exif.hpp"
#include "convert/load.hpp"
#include "convert/palette.hpp"

namespace {

namespace fs = std::filesystem;

// One decoded pixel. The defaulted comparison covers all four bytes, so a right colour with a
// wrong alpha still counts as a mismatch.
struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// Lets a failed expectation print the pixel. The components are widened to int because a stream
// writes a uint8_t as a character, not as a number.
std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "(" << int{c.r} << ", " << int{c.g} << ", " << int{c.b} << ", " << int{c.a}
               << ")";
}

// Rows lie one after another without padding, four bytes a pixel: in a 32 pixel wide image, (8, 4)
// starts at byte (4 * 32 + 8) * 4 = 544. Nothing checks the range, so x and y must lie inside the
// image.
Rgba PixelOf(const convert::SourceImage& image, int x, int y) {
    const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// A PNG of the given type from rows in the PNG's own sample layout.
std::vector<uint8_t> Png(int width, int height, uint8_t colour_type, uint8_t depth,
                         const std::vector<uint8_t>& samples,
                         const std::vector<spng_plte_entry>& palette = {},
                         const std::vector<uint8_t>& indexed_alpha = {},
                         std::optional<uint16_t> grey_key = std::nullopt) {
    // The context frees itself on every way out; the encoded bytes are a separate allocation,
    // released by hand below.
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                            spng_ctx_free);
    // Makes the encoder write into memory that it allocates itself, which is what
    // spng_get_png_buffer hands over at the end.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = depth;
    ihdr.color_type = colour_type;
    EXPECT_EQ(spng_set_ihdr(ctx.get(), &ihdr), 0);
    // The entries go into an array of fixed size inside the chunk structure, so a palette may hold
    // at most 256 of them.
    if (!palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<uint32_t>(palette.size());
        std::copy(palette.begin(), palette.end(), plte.entries);
        EXPECT_EQ(spng_set_plte(ctx.get(), &plte), 0);
    }
    // One chunk serves two kinds of transparency: an alpha per palette entry for indexed pictures,
    // or a single grey value that counts as transparent. The structure starts zeroed, so the grey
    // case carries no entry alphas.
    if (!indexed_alpha.empty() || grey_key) {
        spng_trns trns{};
        trns.n_type3_entries = static_cast<uint32_t>(indexed_alpha.size());
        std::copy(indexed_alpha.begin(), indexed_alpha.end(), trns.type3_alpha);
        if (grey_key) trns.gray = *grey_key;
        EXPECT_EQ(spng_set_trns(ctx.get(), &trns), 0);
    }
    // The samples go in as the picture's own type packs them, with no conversion. The 16-bit cases
    // below use samples whose two bytes are equal, such as 0x80 0x80, so the machine's byte order
    // makes no difference to them. Finalizing writes the end chunk that completes the file.
    EXPECT_EQ(spng_encode_image(ctx.get(), samples.data(), samples.size(), SPNG_FMT_PNG,
                                SPNG_ENCODE_FINALIZE),
              0);
    size_t length = 0;
    int status = 0;
    // The caller owns the returned buffer from here on, so it is copied into the vector first and
    // freed after that.
    void* buffer = spng_get_png_buffer(ctx.get(), &length, &status);
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(buffer),
                               static_cast<uint8_t*>(buffer) + length);
    std::free(buffer);
    return bytes;
}

constexpr Rgba BLACK{0, 0, 0, 255}, WHITE{255, 255, 255, 255};

// Samples narrower than a byte are packed from the high bits down. 0xD0 at two bits is 11 01, so 3
// and 1, which scale to 255 and 85; 0xF5 at four bits is 15 and 5, again 255 and 85. The same byte
// 0x40 reads as entries 0, 1 at one bit but 1, 0 at two bits, so a reader that took the wrong
// depth would swap the pixels.
TEST(ConvertLoad, EveryPngColourTypeAndDepthDecodesToItsColours) {
    // The zero in the fourth field is no transparency: the cases expect alpha 255 unless an alpha
    // list is passed to Png. A list shorter than the palette leaves the remaining entries opaque,
    // as entry 1 shows in the 4-bit case.
    const std::vector<spng_plte_entry> two = {{10, 20, 30, 0}, {200, 150, 100, 0}};
    struct Case {
        const char* what;
        std::vector<uint8_t> png;
        Rgba first, second;  // the two pixels of a 2 x 1 picture
    } cases[] = {
        {"grey 1-bit", Png(2, 1, SPNG_COLOR_TYPE_GRAYSCALE, 1, {0x80}), WHITE, BLACK},
        {"grey 2-bit (3 and 1 of 3)",
         Png(2, 1, SPNG_COLOR_TYPE_GRAYSCALE, 2, {0xD0}),
         WHITE,
         {85, 85, 85, 255}},
        {"grey 4-bit", Png(2, 1, SPNG_COLOR_TYPE_GRAYSCALE, 4, {0xF5}), WHITE, {85, 85, 85, 255}},
        {"grey 8-bit",
         Png(2, 1, SPNG_COLOR_TYPE_GRAYSCALE, 8, {16, 240}),
         {16, 16, 16, 255},
         {240, 240, 240, 255}},
        {"grey 16-bit",
         Png(2, 1, SPNG_COLOR_TYPE_GRAYSCALE, 16, {0x80, 0x80, 0xFF, 0xFF}),
         {128, 128, 128, 255},
         WHITE},
        {"grey 8-bit, one grey transparent",
         Png(2, 1, SPNG_COLOR_TYPE_GRAYSCALE, 8, {16, 240}, {}, {}, 240),
         {16, 16, 16, 255},
         {240, 240, 240, 0}},
        {"grey and alpha 8-bit",
         Png(2, 1, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, {100, 50, 200, 255}),
         {100, 100, 100, 50},
         {200, 200, 200, 255}},
        {"grey and alpha 16-bit",
         Png(2, 1, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 16, {0x64, 0x64, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
         {100, 100, 100, 0},
         WHITE},
        {"truecolour 8-bit",
         Png(2, 1, SPNG_COLOR_TYPE_TRUECOLOR, 8, {1, 2, 3, 250, 251, 252}),
         {1, 2, 3, 255},
         {250, 251, 252, 255}},
        {"truecolour 16-bit",
         Png(2, 1, SPNG_COLOR_TYPE_TRUECOLOR, 16,
             {0xFF, 0xFF, 0, 0, 0x80, 0x80, 0, 0, 0, 0, 0xFF, 0xFF}),
         {255, 0, 128, 255},
         {0, 0, 255, 255}},
        {"truecolour and alpha 8-bit",
         Png(2, 1, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 255}),
         {1, 2, 3, 4},
         {5, 6, 7, 255}},
        {"truecolour and alpha 16-bit",
         Png(2, 1, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 16,
             {0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0x80, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF}),
         {255, 0, 0, 128},
         {0, 255, 0, 255}},
        {"indexed 1-bit",
         Png(2, 1, SPNG_COLOR_TYPE_INDEXED, 1, {0x40}, two),
         {10, 20, 30, 255},
         {200, 150, 100, 255}},
        {"indexed 2-bit",
         Png(2, 1, SPNG_COLOR_TYPE_INDEXED, 2, {0x40}, two),
         {200, 150, 100, 255},
         {10, 20, 30, 255}},
        {"indexed 4-bit, entry 0 half transparent",
         Png(2, 1, SPNG_COLOR_TYPE_INDEXED, 4, {0x01}, two, {128}),
         {10, 20, 30, 128},
         {200, 150, 100, 255}},
        {"indexed 8-bit",
         Png(2, 1, SPNG_COLOR_TYPE_INDEXED, 8, {1, 0}, two),
         {200, 150, 100, 255},
         {10, 20, 30, 255}},
    };
    for (const Case& c : cases) {
        const convert::SourceImage image = convert::DecodeImage(c.png, c.what);
        // The size is asserted, not just expected, because reading the second pixel of a smaller
        // picture would run past its data.
        ASSERT_EQ(image.width, 2) << c.what;
        ASSERT_EQ(image.height, 1) << c.what;
        EXPECT_EQ(PixelOf(image, 0, 0), c.first) << c.what;
        EXPECT_EQ(PixelOf(image, 1, 0), c.second) << c.what;
        // The case's description takes part in the check: rfind at position 0 asks whether it
        // begins with "indexed". A new palette case must therefore start with that word, and no
        // other case may.
        EXPECT_EQ(image.indexed.has_value(), std::string(c.what).rfind("indexed", 0) == 0)
            << c.what << ": only an indexed PNG keeps its indices";
    }
}

// The order 2, 0, 1 is neither ascending nor the order of first appearance, so a loader that
// renumbered the entries would be caught. Three colours would fit in two bits, yet the stored
// depth of 8 has to survive.
TEST(ConvertLoad, AnIndexedPngKeepsItsIndicesAndPalette) {
    const std::vector<spng_plte_entry> three = {{1, 1, 1, 0}, {2, 2, 2, 0}, {3, 3, 3, 0}};
    const convert::SourceImage image =
        convert::DecodeImage(Png(3, 1, SPNG_COLOR_TYPE_INDEXED, 8, {2, 0, 1}, three), "three");
    ASSERT_TRUE(image.indexed);
    EXPECT_EQ(image.indexed->indices, (std::vector<uint8_t>{2, 0, 1}));
    // The palette is flat with three bytes an entry, so this is the red of entry 2.
    EXPECT_EQ(image.indexed->palette[2 * 3], 3);
    EXPECT_EQ(image.indexed->bits_per_pixel, 8);
}

// The fixtures' quarters, top left, top right, bottom left, bottom right.
constexpr Rgba RED{255, 0, 0, 255}, GREEN{0, 255, 0, 255}, BLUE{0, 0, 255, 255};

// Within a lossy format's error of the expected colour, at the middle of each quarter.
void ExpectQuarters(const convert::SourceImage& image, const std::array<Rgba, 4>& expected,
                    int tolerance, const std::string& what) {
    // Samples the middle of each quarter, far from the borders where JPEG compression mixes
    // neighbouring colours. For 32 x 16 these are (8, 4), (24, 4), (8, 12) and (24, 12); taking
    // the size from the image makes it work for turned pictures of 16 x 32 too.
    const int w = image.width, h = image.height;
    const std::array<Rgba, 4> found = {
        PixelOf(image, w / 4, h / 4), PixelOf(image, 3 * w / 4, h / 4),
        PixelOf(image, w / 4, 3 * h / 4), PixelOf(image, 3 * w / 4, 3 * h / 4)};
    for (int q = 0; q < 4; ++q) {
        const Rgba a = found[q], e = expected[q];
        // The tolerance bounds the sum of the three differences, not each one: with 40, (235, 15,
        // 5) just passes for red, being 20 + 15 + 5 away. Zero demands the exact colour.
        EXPECT_LE(std::abs(a.r - e.r) + std::abs(a.g - e.g) + std::abs(a.b - e.b), tolerance)
            << what << ", quarter " << q << ": " << a << ", expected " << e;
        EXPECT_EQ(a.a, 255) << what;
    }
}

TEST(ConvertLoad, EveryOtherFormatLoads) {
    struct Case {
        const char* file;
        // Only the JPEG gets leeway, since its compression is lossy; the other formats must give
        // back the exact colours.
        int tolerance;
    } cases[] = {{"quad.png", 0}, {"quad.jpg", 40}, {"quad.gif", 0},
                 {"quad.bmp", 0}, {"quad.tga", 0},  {"quad.ppm", 0}};
    for (const Case& c : cases) {
        const convert::SourceImage image =
            convert::LoadImage(fs::path(FIXTURES_DIR) / "formats" / c.file);
        // Asserted first because the sampling positions are worked out from the size: a wrong one
        // would yield misleading colour failures.
        ASSERT_EQ(image.width, 32) << c.file;
        ASSERT_EQ(image.height, 16) << c.file;
        // The GIF's second frame is the negative: only the first one counts.
        ExpectQuarters(image, {RED, GREEN, BLUE, WHITE}, c.tolerance, c.file);
    }
}

// An APP1 segment with an EXIF directory holding one Orientation entry.
std::vector<uint8_t> ExifSegment(uint16_t orientation, bool big_endian) {
    // Appends a 16-bit value in the chosen byte order. A 32-bit value is written as two such
    // words, whose order must then follow the byte order too, hence the paired conditionals below.
    auto word = [big_endian](std::vector<uint8_t>& out, uint16_t v) {
        if (big_endian)
            out.insert(out.end(), {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
        else
            out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    };
    std::vector<uint8_t> tiff;
    tiff.insert(tiff.end(), big_endian ? std::initializer_list<uint8_t>{'M', 'M'}
                                       : std::initializer_list<uint8_t>{'I', 'I'});
    word(tiff, 42);
    // The 32-bit offset 8 comes out as 08 00 00 00 in Intel order and 00 00 00 08 in Motorola
    // order. It counts from the start of the TIFF header, not of the segment.
    word(tiff, big_endian ? 0 : 8), word(tiff, big_endian ? 8 : 0);  // first directory at 8
    // Orientation comes second, so a reader has to step over a whole 12-byte entry to find it.
    word(tiff, 2);                                                   // two entries
    auto count_one = [&] { word(tiff, big_endian ? 0 : 1), word(tiff, big_endian ? 1 : 0); };
    // An entry is a tag, a type (3 is a 16-bit value), a 32-bit count and four bytes of value. A
    // short fills the first two of those bytes in either byte order, so the value word comes first
    // and the zero after it in both cases.
    word(tiff, 0x0100), word(tiff, 3), count_one(), word(tiff, 32), word(tiff, 0);  // width
    word(tiff, 0x0112), word(tiff, 3), count_one(), word(tiff, orientation), word(tiff, 0);
    // The two zeros after the marker hold the place of the length, which is filled in once the
    // total is known.
    const uint8_t head[] = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
    std::vector<uint8_t> segment(sizeof head + tiff.size());
    std::copy(std::begin(head), std::end(head), segment.begin());
    std::copy(tiff.begin(), tiff.end(), segment.begin() + sizeof head);
    // The length counts its own two bytes but not the two of the marker. Here the TIFF part has 8
    // + 2 + 2 * 12 = 34 bytes and the segment 44, so 42 is stored, high byte first whatever the
    // order inside the TIFF data.
    const size_t length = segment.size() - 2;
    segment[2] = static_cast<uint8_t>(length >> 8), segment[3] = static_cast<uint8_t>(length);
    return segment;
}

// Inserts right behind the two-byte start marker, so the new segment comes before all the file's
// own. The JPEG must have at least those two bytes; it is taken by value, so the caller's copy
// stays as it was.
std::vector<uint8_t> WithSegment(std::vector<uint8_t> jpeg, const std::vector<uint8_t>& segment) {
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// Reads through stream buffer iterators, which skip no whitespace, and in binary mode, so the
// bytes arrive exactly as stored. A file that does not open gives an empty vector rather than an
// error.
std::vector<uint8_t> Fixture(const char* name) {
    std::ifstream in(fs::path(FIXTURES_DIR) / "formats" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Orientation 6, for example, means the stored picture needs a quarter turn clockwise: the red at
// its top left ends up top right, blue moves to the top left, and 32 x 16 becomes 16 x 32. The
// four colours differ, so each of the eight turns and mirrorings gives its own arrangement.
TEST(ConvertLoad, JpegsAreTurnedAsTheirExifOrientationSays) {
    // What a viewer shows at each quarter, for the stored quarters red, green, blue, white.
    struct Case {
        uint16_t orientation;
        bool turned;  // width and height swap
        std::array<Rgba, 4> shown;
    } cases[] = {
        {1, false, {RED, GREEN, BLUE, WHITE}}, {2, false, {GREEN, RED, WHITE, BLUE}},
        {3, false, {WHITE, BLUE, GREEN, RED}}, {4, false, {BLUE, WHITE, RED, GREEN}},
        {5, true, {RED, BLUE, GREEN, WHITE}},  {6, true, {BLUE, RED, WHITE, GREEN}},
        {7, true, {WHITE, GREEN, BLUE, RED}},  {8, true, {GREEN, WHITE, RED, BLUE}},
    };
    const std::vector<uint8_t> jpeg = Fixture("quad.jpg");
    for (const Case& c : cases) {
        // The same value is tried in both byte orders, as a reader that ignored the order mark
        // would fail on one of them.
        for (bool big_endian : {false, true}) {
            const std::string what = "orientation " + std::to_string(c.orientation) +
                                     (big_endian ? ", Motorola order" : ", Intel order");
            const convert::SourceImage image = convert::DecodeImage(
                WithSegment(jpeg, ExifSegment(c.orientation, big_endian)), what);
            EXPECT_EQ(image.width, c.turned ? 16 : 32) << what;
            EXPECT_EQ(image.height, c.turned ? 32 : 16) << what;
            ExpectQuarters(image, c.shown, 40, what);
        }
    }
}

TEST(ConvertLoad, DamagedExifDataLeavesTheJpegAsStored) {
    // Orientation 6 is the base because it differs from the default of 1: a result of 1 can then
    // only mean that the damaged data was disregarded.
    const std::vector<uint8_t> good = ExifSegment(6, false);
    // Damages a copy in one byte. In this Intel-order segment, 0xF0 at 14 moves the directory to
    // offset 240 of a 34-byte TIFF part, and 0xFF at 2 turns the length 42 into 0xFF2A, or 65322.
    auto changed = [&good](size_t at, uint8_t value) {
        std::vector<uint8_t> s = good;
        s[at] = value;
        return s;
    };
    // Offsets into the segment: 4 "Exif", 10 the TIFF header, 14 the directory offset, 18 the
    // entry count, 34 the Orientation entry's type, 40 its value.
    struct Case {
        // The last case keeps 30 bytes while its length still states 42. The Orientation entry
        // would begin at byte 32, so in the joined file that place holds quad.jpg's own bytes.
        const char* fault;
        std::vector<uint8_t> segment;
    } cases[] = {
        {"segment length past the file", changed(2, 0xFF)},
        {"segment length below its own two bytes", changed(3, 1)},
        {"not Exif", changed(4, 'X')},
        {"unknown byte order", changed(10, 'X')},
        {"wrong TIFF magic", changed(12, 43)},
        {"directory offset past the end", changed(14, 0xF0)},
        {"Orientation not a short", changed(34, 4)},
        {"Orientation 9", changed(40, 9)},
        {"Orientation 0", changed(40, 0)},
        {"segment cut short", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convert::JpegOrientation(WithSegment(Fixture("quad.jpg"), c.segment)), 1)
            << c.fault;
    // The control: undamaged, the same segment does yield 6, so the ones above come from the
    // damage and not from a segment that is never read.
    EXPECT_EQ(convert::JpegOrientation(WithSegment(Fixture("quad.jpg"), good)), 6);
}

// Gives each test an empty directory of its own to write files in, for the functions that take a
// path instead of bytes. The process id in the name keeps test processes running at the same time
// apart.
class ConvertLoadErrors : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("convert_load_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    // Removes the directory with all it holds, including the subdirectory one test makes, so the
    // next test starts anew under the same name.
    void TearDown() override { fs::remove_all(dir_); }
    // The stream is a temporary that closes at the end of its statement, so the bytes are in the
    // file before the path is handed back for reading.
    fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir_ / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return dir_ / name;
    }
    fs::path dir_;
};

// A PNG's signature and IHDR only, claiming a size: enough for the header check.
std::vector<uint8_t> PngHeaderClaiming(uint32_t width, uint32_t height) {
    // Starts from a real 1 x 1 PNG and overwrites its size, so everything but the claim is well
    // formed. The signature takes 8 bytes and the chunk's length and type 8 more, which puts the
    // width at 16 and the height at 20.
    std::vector<uint8_t> png = Png(1, 1, SPNG_COLOR_TYPE_GRAYSCALE, 8, {0});
    for (int i = 0; i < 4; ++i) {
        // PNG numbers go high byte first: 20000 is 0x4E20, stored as 00 00 4E 20.
        png[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    // The IHDR's CRC, over its type and data.
    uint32_t crc = 0xFFFFFFFF;
    // Covers 4 bytes of type and 13 of data, 12 to 28. Without a matching checksum the decoder
    // could refuse the file for that reason, and the size limit would go untested.
    for (size_t i = 12; i < 29; ++i) {
        crc ^= png[i];
        // One bit at a time: 0 - (crc & 1) is all ones when the low bit is set and zero otherwise,
        // so the polynomial is applied only where it is due.
        for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    return png;
}

TEST_F(ConvertLoadErrors, EachNamesTheFileAndTheReason) {
    const std::vector<uint8_t> png = Fixture("quad.png"), jpeg = Fixture("quad.jpg"),
                               bmp = Fixture("quad.bmp"), gif = Fixture("quad.gif");
    // Just a 13-byte header claiming 20000 x 20000 (0x20 0x4E, low byte first). With no image data
    // behind it, the size has to be refused from the header alone.
    const std::vector<uint8_t> huge_gif = {'G',  'I',  'F',  '8', '9', 'a', 0x20,
                                           0x4E, 0x20, 0x4E, 0,   0,   0};
    // A directory with an image's name, to show that the extension does not decide what is opened.
    fs::create_directories(dir_ / "folder.png");
    // The two PNG claims meet different limits: 20000 x 20000 is 400 million pixels, while 40000 x
    // 10 is only 400,000, so that one must be refused for its width. An empty reason matches
    // whatever the message says, which leaves the length check below to demand that some text
    // follows the file's name.
    struct Case {
        fs::path file;
        const char* reason;
    } cases[] = {
        {Write("empty.png", {}), "empty file"},
        {Write("notes.txt", {'h', 'e', 'l', 'l', 'o'}), "not an image this tool reads"},
        {Write("short.png", {png.begin(), png.begin() + 60}), ""},
        {Write("short.jpg", {jpeg.begin(), jpeg.begin() + 150}), "damaged or truncated"},
        {Write("short.gif", {gif.begin(), gif.begin() + 40}), "damaged or truncated"},
        {Write("short.bmp", {bmp.begin(), bmp.begin() + 100}), "truncated"},
        {Write("huge.png", PngHeaderClaiming(20000, 20000)), "more than this tool decodes"},
        {Write("wide.png", PngHeaderClaiming(40000, 10)), "more than this tool decodes"},
        {Write("huge.gif", huge_gif), "more than this tool decodes"},
        {dir_ / "folder.png", "not a regular file"},
        {dir_ / "missing.png", "cannot open"},
    };
    for (const Case& c : cases) {
        try {
            convert::LoadImage(c.file);
            ADD_FAILURE() << c.file << " loaded";
        } catch (const convert::Error& e) {
            const std::string message = e.what();
            // Searching backwards from position 0 finds a match only at the very start, so the
            // message must open with the path, a colon and a space.
            EXPECT_EQ(message.rfind(c.file.string() + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            EXPECT_GT(message.size(), c.file.string().size() + 2) << "a reason is given";
            // Messages must stay on one line, so text passed on from a decoding library may not
            // bring a line break along.
            EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        }
    }
}

// An uncompressed 24-bit TGA of 4 x 2 pixels, bottom row first as TGA stores it.
std::vector<uint8_t> RawTga() {
    // The header's 18 bytes state type 2 (uncompressed true colour), 4 x 2 pixels and 24 bits;
    // with 8 pixels of 3 bytes the file is 42 bytes long. Pixels are stored blue, green, red, and
    // the red of i * 30, from 0 to 210, tells which stored pixel ended up where.
    std::vector<uint8_t> tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 2, 0, 24, 0};
    for (int i = 0; i < 8; ++i) tga.insert(tga.end(), {0x10, 0x20, static_cast<uint8_t>(i * 30)});
    return tga;
}

// A JPEG's frame header, claiming `side` x `side` pixels of one component, and no scan.
std::vector<uint8_t> JpegWithoutScan(uint16_t side, bool end_marker) {
    // The frame segment's length of 11 covers itself, the precision, the height and width, the
    // component count and three bytes for the single component. The side is written high byte
    // first: 8192 becomes 0x20 0x00.
    std::vector<uint8_t> jpeg = {0xFF,
                                 0xD8,
                                 0xFF,
                                 0xC0,
                                 0,
                                 11,
                                 8,
                                 static_cast<uint8_t>(side >> 8),
                                 static_cast<uint8_t>(side),
                                 static_cast<uint8_t>(side >> 8),
                                 static_cast<uint8_t>(side),
                                 1,
                                 1,
                                 0x11,
                                 0};
    if (end_marker) jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    return jpeg;
}

// Keeps the first bytes of a file; size must not exceed the number there are.
std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t size) {
    return {bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(size)};
}

// A BMP cut short whose size field states the shorter length.
std::vector<uint8_t> CutBmpAgreeing(size_t size) {
    std::vector<uint8_t> bmp = Cut(Fixture("quad.bmp"), size);
    // Writes the field low byte first: 300 is 0x12C, stored as 2C 01 00 00. As the header now
    // agrees with the file's length, comparing those two cannot reveal the cut; the pixel data
    // itself must be found too short.
    for (int i = 0; i < 4; ++i) bmp[2 + i] = static_cast<uint8_t>(size >> (8 * i));
    return bmp;
}

// quad.jpg with a Huffman table of `codes` codes inserted at `at` (2: just after the start
// marker). The segment's length counts `stated` bytes of table, so that a short one leaves the
// decoder reading the next table from the bytes after it.
std::vector<uint8_t> JpegWithHuffmanTable(size_t at, int codes, int stated = 17) {
    // The default of 17 counts the table's class byte and its 16 code counts, giving a segment
    // length of 19. With 1, the segment ends right after the class byte and the counts lie beyond
    // it. The high length byte is fixed at zero, so stated must stay below 254.
    std::vector<uint8_t> table = {0xFF, 0xC4, 0, static_cast<uint8_t>(2 + stated), 0x00};
    // A count is a single byte, so the codes are spread over the last two lengths: 300 becomes 255
    // and 45, and 257 becomes 255 and 2. That allows at most 510 codes. No symbol values follow,
    // as the count alone must lead to the refusal.
    for (int i = 0; i < 16; ++i) {
        const int here = std::min(codes, 255);
        table.push_back(static_cast<uint8_t>(i >= 14 ? here : 0));
        if (i >= 14) codes -= here;
    }
    std::vector<uint8_t> jpeg = Fixture("quad.jpg");
    jpeg.insert(jpeg.begin() + static_cast<long>(at), table.begin(), table.end());
    return jpeg;
}

TEST(ConvertLoad, AFileWhosePixelsEndEarlyIsRefusedAsDamagedInItsOwnFormat) {
    struct Case {
        std::string what;
        std::vector<uint8_t> bytes;
        const char* format;
    };
    std::vector<Case> cases = {
        {"JPEG frame header and no scan", JpegWithoutScan(16, true), "JPEG"},
        {"JPEG frame header claiming 8192 x 8192, no scan", JpegWithoutScan(8192, true), "JPEG"},
        {"JPEG frame header, nothing after", JpegWithoutScan(8192, false), "JPEG"},
        // The decoder would read a table that its segment cuts short from the next segment.
        {"JPEG behind fill bytes",
         [] {
             std::vector<uint8_t> jpeg = Fixture("quad.jpg");
             // The file no longer begins with the start marker itself, yet it must still be
             // recognised as a JPEG, for the message has to name that format.
             jpeg.insert(jpeg.begin(), 3, 0xFF);
             return jpeg;
         }(),
         "JPEG"},
        // The decoder reads header numbers into an int unchecked.
        {"PNM width of twelve digits",
         Cut({'P', '6', '\n', '4', '4', '4', '4',  '4', '4', '4', '4',
              '4', '4', '4',  '4', ' ', '1', '\n', '2', '5', '5', '\n'},
             22),
         "PNM"},
        {"JPEG Huffman table cut short by its segment",
         WithSegment(Fixture("quad.jpg"), {0xFF, 0xC4, 0, 21, 0x00, 0, 1, 0, 0, 0, 0,   0,
                                           0,    0,    0, 0,  0,    0, 0, 0, 0, 7, 0x10}),
         "JPEG"},
        {"JPEG Huffman table of 257 codes",
         WithSegment(Fixture("quad.jpg"),
                     [] {
                         // A complete table, wrong only in its size: thirteen counts of 16 and one
                         // of 49 make 208 + 49 = 257 codes. The length 0x0114 is 276, which is 2
                         // for itself, 1 for the class byte, 16 counts and 257 values.
                         std::vector<uint8_t> dht = {0xFF, 0xC4, 0x01, 0x14, 0x00};
                         for (int i = 0; i < 16; ++i) dht.push_back(i < 2 ? 0 : i == 15 ? 49 : 16);
                         dht.resize(dht.size() + 257);
                         return dht;
                     }()),
         "JPEG"},
    };
    // Each file cut at several points: in its header, in its pixel data, at its last byte.
    struct Cuts {
        const char* format;
        std::vector<uint8_t> whole;
        // Sizes to keep, picked by layout. For the 42 bytes of RawTga, 18 leaves the header and no
        // pixels, 20 ends inside the first pixel, 30 holds exactly one of the two rows, and 41
        // lacks only the last byte.
        std::vector<size_t> sizes;
    } cuts[] = {
        {"JPEG", Fixture("quad.jpg"), {4, 20, 150, 250, 309, 310}},
        {"PNG", Fixture("quad.png"), {12, 40, 100, 190, 205}},
        {"GIF", Fixture("quad.gif"), {8, 20, 60, 100, 140}},
        {"BMP", Fixture("quad.bmp"), {20, 100, 300, 457}},
        {"TGA", Fixture("quad.tga"), {30, 60, 93}},
        {"TGA", RawTga(), {18, 20, 30, 41}},
        {"PNM", Fixture("quad.ppm"), {8, 14, 15, 800, 1548}},
    };
    for (const Cuts& c : cuts)
        for (size_t size : c.sizes)
            cases.push_back({std::string(c.format) + " cut to " + std::to_string(size) + " of " +
                                 std::to_string(c.whole.size()) + " bytes",
                             Cut(c.whole, size), c.format});
    for (size_t size : {200u, 300u, 457u})
        cases.push_back({"BMP cut to " + std::to_string(size) + " bytes, its size field agreeing",
                         CutBmpAgreeing(size), "BMP"});
    for (const Case& c : cases) {
        try {
            convert::DecodeImage(c.bytes, "in");
            ADD_FAILURE() << c.what << ": decoded";
        } catch (const convert::Error& e) {
            // The message must start with the name passed in, then the wording, then the format
            // followed by a space. This shows that the file was recognised and judged as its own
            // format instead of being taken for an unknown one.
            EXPECT_EQ(std::string(e.what()).rfind(
                          "in: damaged or truncated " + std::string(c.format) + " ", 0),
                      0u)
                << c.what << ": " << e.what();
        }
    }
    // More than 256 codes would overrun the decoder's table of code sizes: refused before it
    // reads them, for the picture's size as for its pixels.
    const std::vector<uint8_t> quad = Fixture("quad.jpg");
    constexpr uint8_t START_OF_SCAN[] = {0xFF, 0xDA};
    const auto scan =
        std::search(quad.begin(), quad.end(), std::begin(START_OF_SCAN), std::end(START_OF_SCAN));
    // Must hold before the offset is computed: without a scan marker the position would be the
    // file's end, and inserting beyond that is undefined.
    ASSERT_NE(scan, quad.end());
    // The offset just behind the scan marker. The scan's header takes at most 6 + 2 * 4 = 14 bytes
    // there, so the 20 added in the last case land in the coded pixels.
    const size_t after_first_scan = static_cast<size_t>(scan - quad.begin()) + 2;
    struct Huffman {
        const char* what;
        std::vector<uint8_t> bytes;
    } huffman[] = {
        {"300 codes", JpegWithHuffmanTable(2, 300)},
        {"257 codes", JpegWithHuffmanTable(2, 257)},
        {"300 codes, read past its segment's end", JpegWithHuffmanTable(2, 300, 1)},
        {"300 codes in the pixel data", JpegWithHuffmanTable(after_first_scan + 20, 300)},
    };
    for (const Huffman& h : huffman) {
        try {
            convert::DecodeImage(h.bytes, "in");
            ADD_FAILURE() << h.what << ": decoded";
        } catch (const convert::Error& e) {
            // Compared whole, unlike the prefix above, so a refusal for another cause, such as a
            // segment that is cut short, does not pass for this one.
            EXPECT_EQ(std::string(e.what()),
                      "in: damaged or truncated JPEG file (a Huffman table of more than 256 codes)")
                << h.what;
        }
    }
    // The whole files, and a JPEG with bytes after its end, still load.
    std::vector<uint8_t> trailing = Fixture("quad.jpg");
    // The final 0xFF looks like the beginning of a marker with nothing after it; bytes behind the
    // end marker must not count as damage.
    trailing.insert(trailing.end(), {0, 1, 2, 0xFF});
    EXPECT_EQ(convert::DecodeImage(trailing, "trailing").width, 32);
    const convert::SourceImage tga = convert::DecodeImage(RawTga(), "raw tga");
    ASSERT_EQ(tga.width, 4);
    EXPECT_EQ(PixelOf(tga, 0, 1), (Rgba{0, 0x20, 0x10, 255})) << "first stored, bottom left";
    // The eighth stored pixel, with red 7 * 30 = 210, belongs at the top right. Together with the
    // one before, it checks both the flipped rows and the swap from blue first to red first.
    EXPECT_EQ(PixelOf(tga, 3, 0), (Rgba{210, 0x20, 0x10, 255}));
}

// A 2 x 1 GIF of indices 3 and 1 with a four-colour table, global or the image's own, behind a
// comment extension that a reader must step over.
std::vector<uint8_t> TwoPixelGif(const std::vector<convert::Srgb8>& table, bool global) {
    // The high bit announces a table and the low bits hold 1, which stands for 2 << 1 = 4 entries.
    // The table passed in must have exactly that many, or the reader would take the bytes after it
    // for colours.
    const uint8_t table_flags = 0x80 | 1;  // a table of 2 << 1 entries
    std::vector<uint8_t> gif = {
        'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, static_cast<uint8_t>(global ? table_flags : 0),
        0,   0};
    auto add_table = [&] {
        for (const convert::Srgb8& c : table) gif.insert(gif.end(), {c.r, c.g, c.b});
    };
    if (global) add_table();
    // A block of three bytes ended by a zero length. It sits between the global table and the
    // image, where a reader that expected the image at once would stumble.
    gif.insert(gif.end(), {0x21, 0xFE, 3, 'h', 'i', '!', 0});
    gif.insert(gif.end(),
               {0x2C, 0, 0, 0, 0, 2, 0, 1, 0, static_cast<uint8_t>(global ? 0 : table_flags)});
    // An image's own table must come directly behind its descriptor and ahead of the pixel data,
    // while the global one follows the file's header.
    if (!global) add_table();
    // LZW at two bits: clear (4), 3, 1, end (5), three bits per code, least significant first.
    gif.insert(gif.end(), {2, 2, 0x5C, 0x0A, 0, 0x3B});
    return gif;
}

using ConvertPaletteFile = ConvertLoadErrors;

TEST_F(ConvertPaletteFile, AGifGivesItsColourTableInItsOrderUpToTheLastEntryShown) {
    // The pixels show entries 3 and 1: first-seen order would give those two alone.
    const std::vector<convert::Srgb8> table = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
    // Entry 3 is the highest one shown, so all four must come back, including 0 and 2, which no
    // pixel uses. The result has to be the same wherever the table is stored.
    for (bool global : {true, false}) {
        const fs::path file =
            Write(global ? "global.gif" : "local.gif", TwoPixelGif(table, global));
        EXPECT_EQ(convert::ReadPaletteFile(file), table) << file;
    }
}

}  // namespace
