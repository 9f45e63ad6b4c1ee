// picexe make: picture executables from photos and artwork, or from a generated test card.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "budget.hpp"
#include "commands.hpp"
#include "convert/conversion.hpp"
#include "convert/load.hpp"
#include "convert/test_card.hpp"
#include "files.hpp"
#include "format/error.hpp"
#include "format/executable.hpp"
#include "format/rows.hpp"
#include "make.hpp"
#include "stub.hpp"
#include "version.hpp"

namespace picexe {

namespace {

// The options as typed, filled in by the parser and not checked until PlanFor. An empty string or
// 0 bits means the option was not given, and the other defaults are also what the help shows.
struct MakeOptions {
    std::vector<std::string> images;
    std::string output;
    bool output_given = false;  // -o, even with an empty name
    bool force = false;
    bool test_card = false;
    std::string size;
    int bits = 0;
    bool rle = false;
    bool raw = false;
    std::string target = "auto";
    std::string palette;
    std::string fit = "contain";
    std::string scale = "auto";
    std::string background = "black";
    std::string dither = "fs";
    float dither_level = 1.0f;
    bool report = false;
};

// The targets with their screens, as the displays' rows give them.
std::string TargetHelp() {
    std::string text = "Display: ";
    for (const convert::Target& t : convert::TARGETS)
        text += std::string(t.name) + " (" + std::to_string(t.width) + "x" +
                std::to_string(t.height) + ", " + convert::ColoursText(t) + "), ";
    return text + "or auto, which picks one from the image and says why";
}

// Sets width and height from text such as "640x480", or throws UsageError. Only the range check at
// the end limits the values, so a caller must not use them after a throw.
void ParseSize(const std::string& text, int& width, int& height) {
    auto x = text.find('x');
    try {
        // This throw and the two below are caught a few lines down, together with those stoi makes
        // for text that is no number or does not fit an int, so all of them give one message.
        if (x == std::string::npos) throw std::invalid_argument(text);
        size_t used = 0;
        width = std::stoi(text.substr(0, x), &used);
        // stoi stops quietly at the first character it cannot use, so the count it reports must
        // cover the whole part. In "640x480x2" the second part is "480x2", of which it uses 3
        // characters out of 5.
        if (used != x) throw std::invalid_argument(text);
        height = std::stoi(text.substr(x + 1), &used);
        if (used != text.size() - x - 1) throw std::invalid_argument(text);
    } catch (const std::exception&) {
        throw UsageError("--size: '" + text + "' is not WIDTHxHEIGHT, such as 640x480");
    }
    if (width < 1 || width > format::FIELD_MAX || height < 1 || height > format::FIELD_MAX)
        throw UsageError("--size: '" + text + "': each side is 1 to 32767 pixels");
}

// The raw and run-length descriptions of one picture come from here and differ only in
// compression, which is what lets Encode compare their sizes.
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

// Takes 0 as not storable, so callers must first handle 0 as "not given".
bool IsStorableDepth(int bits) {
    return bits == 1 || bits == 2 || bits == 3 || bits == 4 || bits == 8;
}

// Characters DOS allows in a file name besides letters and digits.
constexpr std::string_view DOS_NAME_SIGNS = "_-!#$%&'(){}@^~`";

bool IsDosNameCharacter(char c) {
    // The cast matters: isalnum is undefined for a negative char, which is what a byte above 0x7F
    // is where char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) ||
           DOS_NAME_SIGNS.find(c) != std::string_view::npos;
}

// A letter of the Latin-1 supplement and Latin Extended-A (U+00C0 to U+017F) without its
// accent: the ASCII letter it is written as in a DOS name, '.' for none or for more than one.
constexpr std::string_view UNACCENTED =
    "AAAAAA.CEEEEIIIIDNOOOOO.OUUUUY..AAAAAA.CEEEEIIIIDNOOOOO.OUUUUY.Y"
    "AAAAAACCCCCCCCDDDDEEEEEEEEEEGGGGGGGGHHHHIIIIIIIIII..JJKKKLLLLLLLLLLNNNNNNNNNOOOOOO..RRRRRRSSSS"
    "SSSSTTTTTTUUUUUUUUUUUUWWYYYZZZZZZS";
constexpr char32_t FIRST_UNACCENTED = 0xC0;

// The letters written as two.
std::string_view TwoLetters(char32_t c) {
    // These letters hold '.' in UNACCENTED, so DosLetters must ask here first or they would be
    // dropped. An empty result sends the caller on to the table.
    switch (c) {
        case 0xC6:
        case 0xE6:
            return "AE";
        case 0xDE:
        case 0xFE:
            return "TH";
        case 0xDF:
            return "SS";
        case 0x132:
        case 0x133:
            return "IJ";
        case 0x152:
        case 0x153:
            return "OE";
        default:
            return "";
    }
}

// The UTF-8 name as the letters DOS allows: ASCII kept, accented Latin letters without their
// accents, anything else (other scripts, bytes that are not UTF-8) left out.
std::string DosLetters(std::string_view name) {
    std::string letters;
    // No step in the loop header, because each round moves on by the length of the sequence it has
    // read.
    for (size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x80) {
            // Spaces, dots and other ASCII characters that DOS does not allow are dropped, not
            // replaced.
            if (IsDosNameCharacter(static_cast<char>(byte))) letters += static_cast<char>(byte);
            ++i;
            continue;
        }
        // A two-byte sequence covers every letter of the table; longer ones are skipped whole.
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        // A sequence cut short by the end of the name, or whose second byte is no continuation
        // byte, adds nothing. Without the size check the second byte could be read past the end.
        if (length == 2 && i + 1 < name.size() &&
            (static_cast<unsigned char>(name[i + 1]) & 0xC0) == 0x80) {
            // For an e with an acute accent the bytes are C3 A9: 3 << 6 is 0xC0, and with 0x29
            // that makes 0xE9. Less 0xC0, this is index 41 of the table, an 'E'.
            const char32_t c =
                (byte & 0x1F) << 6 | (static_cast<unsigned char>(name[i + 1]) & 0x3F);
            if (!TwoLetters(c).empty())
                letters += TwoLetters(c);
            else if (c >= FIRST_UNACCENTED && c - FIRST_UNACCENTED < UNACCENTED.size() &&
                     UNACCENTED[c - FIRST_UNACCENTED] != '.')
                letters += UNACCENTED[c - FIRST_UNACCENTED];
        }
        // This may step past the end of a name that stops inside a sequence, which simply ends the
        // loop.
        i += length;
    }
    return letters;
}

// The input's name as DOS can hold it: at most eight upper-case characters, then .EXE.
std::string DosNameFor(const std::filesystem::path& input) {
    // Cut to eight only after the conversion, when each byte is one ASCII character, so the cut
    // cannot split a letter. "my rose garden.png" gives "myrosegarden", then MYROSEGA.EXE.
    std::string name = DosLetters(input.stem().string()).substr(0, 8);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A name with nothing DOS can hold, such as one wholly in another script, becomes PICTURE.EXE;
    // BatchNames numbers any repeats.
    return (name.empty() ? "PICTURE" : name) + ".EXE";
}

// Each input's DOS name, in order; a name an earlier input has, or one that is another input's
// own, becomes a numbered one as DOS makes them: ROSE.EXE, ROSE~1.EXE, ROSE~2.EXE.
std::vector<std::string> BatchNames(const std::vector<std::string>& images) {
    std::vector<std::string> names;
    for (const std::string& image : images) names.push_back(DosNameFor(image));
    // Collected before any name is numbered, so that a numbered name cannot take one that a later
    // input has by itself. For rose.png, rose.jpg and rose~1.gif, the second becomes ROSE~2.EXE
    // and the third keeps ROSE~1.EXE.
    const std::set<std::string> own(names.begin(), names.end());
    std::set<std::string> taken;
    for (std::string& name : names) {
        // The first input with a name keeps it unchanged.
        if (taken.insert(name).second) continue;
        const std::string stem = name.substr(0, name.find('.'));
        for (int n = 1;; ++n) {
            const std::string number = "~" + std::to_string(n);
            // The number counts towards the eight characters, so the stem gives way to it: a
            // second ROSEGARD.EXE becomes ROSEGA~1.EXE, and the tenth number gives ROSEG~10.EXE. A
            // short stem is left whole.
            const std::string numbered = stem.substr(0, 8 - number.size()) + number + ".EXE";
            // The order matters: a name in own is passed over without being entered in taken, so
            // the input it belongs to can still claim it.
            if (!own.count(numbered) && taken.insert(numbered).second) {
                name = numbered;
                break;
            }
        }
    }
    return names;
}

// Whether a file name without its folder fits DOS's eight and three characters; lower case passes.
// Only the first dot divides the name, so "a.b.c" fails on the dot left in its extension, and
// "name." fails on its empty one.
bool IsDosName(const std::string& file_name) {
    const auto dot = file_name.find('.');
    const std::string stem = file_name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : file_name.substr(dot + 1);
    auto valid = [](const std::string& part, size_t most) {
        return !part.empty() && part.size() <= most &&
               std::all_of(part.begin(), part.end(), [](char c) {
                   // isalnum depends on the locale and may accept bytes above 0x7F, so ASCII is
                   // asked for separately.
                   return IsDosNameCharacter(c) && static_cast<unsigned char>(c) < 0x80;
               });
    };
    return valid(stem, 8) && (dot == std::string::npos || valid(extension, 3));
}

// The checked options a conversion needs, made once for all inputs.
struct Plan {
    // Shared by all workers of a batch, which only read it.
    convert::ConversionOptions conversion;
    bool report = false;
    // With neither rle nor raw set, Encode stores whichever is smaller. The parser refuses both
    // together.
    bool rle = false;
    bool raw = false;
    bool force = false;
};

// Both sizes are kept whichever coding was stored, because the report shows them side by side.
struct Encoded {
    format::PictureDescription pic;
    std::vector<uint8_t> file;
    size_t raw_size = 0;
    size_t rle_size = 0;
};

// Errors in the rows name the input; a file too large to load names the output.
Encoded Encode(const convert::IndexedPicture& picture, int bits, const Plan& plan,
               const std::string& input, const std::string& output) {
    Encoded e;
    try {
        // Raw rows are a fixed size a row: they are packed only when they are what is stored.
        const format::PictureDescription raw =
            DescriptionFor(picture, bits, picture::COMPRESSION_RAW);
        const std::vector<uint8_t> rle_rows = format::EncodeRows(
            DescriptionFor(picture, bits, picture::COMPRESSION_RLE), picture.indices);
        // Found by multiplication, so the two codings can be compared without packing the raw
        // rows.
        e.raw_size = format::RawRowSize(raw) * static_cast<size_t>(picture.height);
        e.rle_size = rle_rows.size();
        // --rle always wins, --raw rules it out, and otherwise run-length coding must be strictly
        // smaller: with 1000 bytes either way the rows are stored raw.
        const bool use_rle = plan.rle || (!plan.raw && e.rle_size < e.raw_size);
        e.pic = DescriptionFor(picture, bits,
                               use_rle ? picture::COMPRESSION_RLE : picture::COMPRESSION_RAW);
        try {
            e.file = format::BuildPictureExecutable(
                ViewerStub(), e.pic, use_rle ? rle_rows : format::EncodeRows(raw, picture.indices));
        } catch (const format::Error& error) {
            // A ToolError is not a format::Error, so the outer handler lets it through and the
            // message keeps the output's name.
            throw ToolError(output + ": " + error.what());
        }
    } catch (const format::Error& error) {
        throw ToolError(input + ": " + error.what());
    }
    return e;
}

// The one line that images and test cards both print. The size is that of the whole executable,
// viewer included, not of the rows alone.
std::string Summary(const std::string& output, const Encoded& e) {
    const int bits = e.pic.bits_per_pixel;
    return output + ": " + std::to_string(e.pic.width) + " x " + std::to_string(e.pic.height) +
           ", " + std::to_string(bits) + (bits == 1 ? " bit" : " bits") + " per pixel, " +
           (format::IsRunLengthCoded(e.pic) ? "run-length coded" : "raw") + ", " +
           std::to_string(e.file.size()) + " bytes\n";
}

void WriteOutput(const std::string& output, const Encoded& e, bool force) {
    // Without --force, of writers racing to one new name exactly one gets it.
    WriteWholeFile(output, e.file, force ? Existing::REPLACE : Existing::KEEP);
}

// The largest default screen, 720 x 348 or 640 x 480.
constexpr int LARGEST_SCREEN_PIXELS = 640 * 480;

// One image made into the file that output names, in memory; what make prints, in order.
struct Made {
    // The result stays in memory so that MakeOne can write it to disk while MakeInMemory hands it
    // back without touching a file.
    Encoded encoded;
    std::string said;
    std::string target;
};

// decode gives the source image; the bytes it decodes can go as soon as it returns.
Made MakeFrom(const std::function<convert::SourceImage()>& decode, const std::string& input,
              const std::string& output, const Plan& plan) {
    convert::Conversion made;
    try {
        // Decoding happens inside the try, so a bad image and a failed conversion are reported
        // alike. A ToolError from reading the file passes by this handler and keeps its own
        // message.
        made = convert::Convert(decode(), plan.conversion);
    } catch (const convert::Error& e) {
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the input's name and avoids naming it twice.
        const std::string message = e.what();
        // Loading errors name the file already; option errors do not.
        throw ToolError(message.rfind(input, 0) == 0 ? message : input + ": " + message);
    }
    const Encoded e = Encode(made.picture, made.picture.bits_per_pixel, plan, input, output);

    // The text is gathered and returned, not printed, because batch workers run at the same time
    // and their lines would mix.
    std::ostringstream out;
    out << Summary(output, e);
    if (!made.choice.empty())
        out << "  target " << made.target->name << ": " << made.choice << "\n";
    if (!made.scaling.empty()) out << "  scale nearest: " << made.scaling << "\n";
    out << "  " << convert::WhereItShows(e.pic.width, e.pic.height, e.pic.bits_per_pixel) << "\n";
    for (const std::string& note : made.notes) out << "  note: " << note << "\n";
    // The report needs the measured difference, and value() throws when there is none. Whoever
    // sets plan.report must therefore set conversion.measured too, as PlanFor and MakeInMemory
    // both do.
    if (plan.report) {
        char delta_e[32];
        std::snprintf(delta_e, sizeof delta_e, "%.4f", made.delta_e.value());
        out << "  report:\n"
            << "    target: " << made.target->name << " (" << convert::ModeName(*made.target)
            << ")\n"
            << "    colours used: " << made.colours_used
            << (made.palette_kept ? " (palette kept)" : "") << "\n"
            << "    file size: " << e.file.size() << " bytes\n"
            << "    rows: raw " << e.raw_size << " bytes, run-length coded " << e.rle_size
            << " bytes\n"
            << "    mean colour difference: " << delta_e << ", " << convert::Verdict(*made.delta_e)
            << " (Oklab distance as the eye blurs the pixels; 0 is the source itself)\n";
    }
    return {e, out.str(), made.target->name};
}

std::string MakeOne(const std::string& input, const std::string& output, const Plan& plan) {
    // Checked before the image is read and whatever --force says, since force permits replacing an
    // old output but not the source itself.
    CheckNotAnInput(output, {input});
    const Made made =
        MakeFrom([&] { return convert::DecodeImage(ReadWholeFile(input, IMAGE_LIMIT), input); },
                 input, output, plan);
    // The last step, reached only when the whole executable has been built, so a failed conversion
    // leaves an existing output as it was.
    WriteOutput(output, made.encoded, plan.force);
    return made.said;
}

// Needs an explicit output, as there is no input to name the file after. Of the conversion
// options, only the size and the bits shape the card.
void MakeTestCardFile(const MakeOptions& options, const Plan& plan) {
    if (options.output.empty())
        throw UsageError("make --test-card: give the file to write with -o, --output");
    int width = 640, height = 480;
    if (!options.size.empty()) ParseSize(options.size, width, height);
    // Here 0, meaning not given, becomes 8 bits per pixel; for an image the plan passes the 0 on
    // to the conversion.
    const int bits = options.bits ? options.bits : 8;
    convert::IndexedPicture card;
    try {
        card = convert::MakeTestCard(width, height, bits);
    } catch (const convert::Error& e) {
        // The card is made from options alone, so a failure is a usage error and not a fault in
        // some file.
        throw UsageError("--size: " + options.size + ": " + e.what());
    }
    const Encoded e = Encode(card, bits, plan, "the test card", options.output);
    WriteOutput(options.output, e, plan.force);
    std::cout << Summary(options.output, e) << "  " << convert::WhereItShows(width, height, bits)
              << "\n";
}

// Checks and parses the options without opening a file, so a bad value is reported before any
// image is read. The command line and MakeInMemory both come through here and so follow the same
// rules.
Plan PlanFor(const MakeOptions& options) {
    Plan plan;
    plan.report = options.report;
    plan.rle = options.rle;
    plan.raw = options.raw;
    plan.force = options.force;
    // 0 skips the test because it means that --bits was not given.
    if (options.bits && !IsStorableDepth(options.bits))
        throw UsageError("--bits: " + std::to_string(options.bits) + " is not 1, 2, 3, 4 or 8");
    convert::ConversionOptions& c = plan.conversion;
    c.measured = options.report;  // the figure is only printed in the report
    try {
        c.target = options.target;
        c.bits = options.bits;
        // At this point only the measuring flag, the target and the bits have been set, so nothing
        // else can be checked by this call; fit, scale and dither are checked as they are parsed.
        convert::CheckOptions(c);
        c.fit = convert::ParseFit(options.fit);
        c.scale = convert::ParseScale(options.scale);
        c.dither = convert::ParseDither(options.dither);
    } catch (const convert::Error& e) {
        throw UsageError(e.what());
    }
    // Kept apart from the block above so that the message can say which option the colour came
    // from.
    try {
        c.background = convert::ParseColour(options.background);
    } catch (const convert::Error& e) {
        throw UsageError(std::string("--background: ") + e.what());
    }
    if (options.dither_level < 0 || options.dither_level > 1)
        throw UsageError("--dither-level: " + std::to_string(options.dither_level) +
                         " is not 0 to 1");
    c.dither_level = options.dither_level;
    // Only the name is stored here; the palette is not read yet.
    c.palette_file = options.palette;
    // Without --size, ParseSize is not called and the width and height keep their initial values,
    // which Make tests for 0 before using.
    if (!options.size.empty()) ParseSize(options.size, c.width, c.height);
    return plan;
}

// Settles all usage questions first, then makes the test card, the single image or the batch.
// Errors leave as exceptions, and the caller turns them into an exit status.
void Make(const MakeOptions& options) {
    // An empty -o would otherwise look the same as none and silently fall back to the image's
    // name, for instance when a script passes an unset variable.
    if (options.output_given && options.output.empty())
        throw UsageError(
            "-o: an empty name; give the file to write, or leave -o out to name it "
            "after the image");
    const Plan plan = PlanFor(options);
    if (options.test_card) {
        if (!options.images.empty())
            throw UsageError("make: " + options.images[0] +
                             " and --test-card: give one picture, not both");
        MakeTestCardFile(options, plan);
        return;
    }
    if (options.images.empty()) throw UsageError("make: give an IMAGE or --test-card");
    // One name for several inputs would have each picture written over, or refused because of, the
    // one before it.
    if (!options.output.empty() && options.images.size() > 1)
        throw UsageError("-o: names one output, but there are " +
                         std::to_string(options.images.size()) +
                         " inputs (without -o each is named after its input)");

    // Outputs: -o as given, else each input's DOS name in the current folder.
    const std::vector<std::string> outputs = options.output.empty()
                                                 ? BatchNames(options.images)
                                                 : std::vector<std::string>{options.output};
    // Only a warning, on standard error, and the file is still made under the name given. The
    // folder is left out of the test, and names from BatchNames need none because they are built
    // to fit.
    if (!options.output.empty() &&
        !IsDosName(std::filesystem::path(options.output).filename().string()))
        std::cerr << "picexe: warning: " << options.output
                  << " is not a DOS 8.3 name, so DOS cannot run it as it stands\n";

    struct Outcome {
        std::string out;
        std::string error;
    };
    // Sized before the threads start and never resized. Each worker writes only the element whose
    // index it drew, so no lock is needed.
    std::vector<Outcome> outcomes(options.images.size());

    // Exceptions pass straight through here, so a UsageError stays one; the batch below turns
    // every failure into text and ends with a plain ToolError.
    if (options.images.size() == 1) {
        // One input fails as any command does, with the status its error calls for.
        std::cout << MakeOne(options.images[0], outputs[0], plan);
        return;
    }
    // Inputs are converted in parallel, as many at once as there are cores and as fit in the
    // batch's memory; their reports come out in the order given.
    std::atomic<size_t> next{0};
    MemoryBudget memory(BATCH_MEMORY);
    // The sides are widened to 64 bits before they are multiplied, so a large --size cannot
    // overflow an int. If either side is 0, the largest default screen stands in for the estimate.
    const uint64_t screen_pixels =
        plan.conversion.width && plan.conversion.height
            ? uint64_t(plan.conversion.width) * uint64_t(plan.conversion.height)
            : uint64_t{LARGEST_SCREEN_PIXELS};
    auto work = [&] {
        // The atomic increment gives each index to exactly one worker, and a free worker takes the
        // next, so one slow image does not hold up the others. Each worker stops at its first
        // index past the end.
        for (size_t i; (i = next++) < options.images.size();) {
            try {
                // The share is held to the end of the try block, so it covers decoding, converting
                // and writing, and it also ends when MakeOne throws.
                MemoryBudget::Share share(memory, MemoryToMake(options.images[i], screen_pixels));
                outcomes[i].out = MakeOne(options.images[i], outputs[i], plan);
            } catch (const std::exception& e) {
                // An exception that left a thread's function would end the whole process, so it is
                // kept as text and the worker goes on to the next image.
                outcomes[i].error = e.what();
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown, hence at least 1. There are
    // never more workers than images: 3 images on 8 cores use 3.
    const size_t workers =
        std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), options.images.size());
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread is a worker too; 3 workers mean 2 new threads.
    for (size_t w = 1; w < workers; ++w) threads.emplace_back(work);
    work();
    // The outcomes may be read only after every thread has been joined.
    for (std::thread& t : threads) t.join();

    int failed = 0;
    for (const Outcome& o : outcomes) {
        std::cout << o.out;
        if (!o.error.empty()) {
            // Flushed before writing to standard error, so that where both go to one terminal, an
            // error appears after the reports of the images before it.
            std::cout.flush();
            std::cerr << "picexe: " << o.error << "\n";
            ++failed;
        }
    }
    // One failure makes the command fail, but the pictures that succeeded stay written.
    if (failed)
        throw ToolError(std::to_string(failed) + " of " + std::to_string(options.images.size()) +
                        " pictures failed");
}

// make's subcommand with all of its options, and no action; output is -o.
CLI::App* AddMakeOptions(CLI::App& app, const std::shared_ptr<MakeOptions>& options,
                         CLI::Option*& output) {
    // The parser keeps references to the fields of options, so the object must outlive parsing.
    // AddMakeCommand sees to that with its callback's copy of the pointer, MakeInMemory with a
    // local one.
    auto* cmd = app.add_subcommand(
        "make", "Make picture executables from images (PNG, JPEG, GIF, BMP, TGA, PNM)");
    cmd->add_option("images", options->images,
                    "Images to convert; several are converted in parallel, one file each");
    // Handed back to the caller because only the option's count tells an empty -o from none at
    // all.
    output = cmd->add_option(
        "-o,--output", options->output,
        "Picture executable to write (default: the image's name as a DOS 8.3 name with .EXE, in "
        "the current folder; accents dropped, and ~1, ~2 added where inputs share a name)");
    cmd->add_flag("--force", options->force, "Replace an existing output file");
    cmd->add_option("--target", options->target, TargetHelp())->capture_default_str();
    cmd->add_option("--bits", options->bits,
                    "Bits per pixel: 1 black and white, 2-4 planes (4, 8 or 16 colours), 8 one "
                    "byte per pixel (default: the target's)");
    cmd->add_option("--size", options->size,
                    "Picture size WIDTHxHEIGHT (default: the target's screen; 640x480 for a "
                    "test card)");
    cmd->add_option("--palette", options->palette,
                    "Fixed palette, kept in its order: a GIMP .gpl file or an image's palette");
    cmd->add_option("--fit", options->fit,
                    "contain (all of the image, centred), cover (the whole screen, edges cut), "
                    "stretch, or none (pixel for pixel); an image of the screen's size is taken "
                    "pixel for pixel")
        ->capture_default_str();
    cmd->add_option("--scale", options->scale,
                    "smooth (filtered in linear light, for photos), nearest (each image pixel a "
                    "block of whole screen pixels, as near to square as they allow), or auto: "
                    "nearest for a small image with few colours or hard edges, which make then "
                    "says, else smooth")
        ->capture_default_str();
    cmd->add_option("--background", options->background,
                    "Colour behind transparency and around the picture: #RRGGBB, R,G,B or a name")
        ->capture_default_str();
    cmd->add_option("--dither", options->dither,
                    "none, fs (Floyd-Steinberg; at full strength and 16 colours or fewer, then "
                    "refined pixel by pixel towards the image as the eye blends it), atkinson, or "
                    "ordered (a regular pattern, which run-length codes into smaller files at 16 "
                    "colours or fewer)")
        ->capture_default_str();
    cmd->add_option("--dither-level", options->dither_level,
                    "Dithering strength, 0 to 1: below 1 the diffused error (or the ordered "
                    "pattern) is weakened, for less grain, flatter tones and often smaller files, "
                    "and fs is not refined after diffusion; 0 is the nearest colour only")
        ->capture_default_str();
    cmd->add_flag("--report", options->report,
                  "Print the target, colours used, sizes and a colour-difference figure");
    cmd->add_flag("--test-card", options->test_card,
                  "Use a generated test card instead of an image");
    auto* rle = cmd->add_flag("--rle", options->rle, "Store run-length coded rows");
    auto* raw = cmd->add_flag("--raw", options->raw, "Store raw rows");
    // Giving both becomes a parse error, so Encode never has to choose between them.
    rle->excludes(raw);
    return cmd;
}

}  // namespace

void AddMakeCommand(CLI::App& app) {
    auto options = std::make_shared<MakeOptions>();
    CLI::Option* output = nullptr;
    // The callback's copy of the shared pointer keeps the options alive after this function
    // returns; the -o option itself belongs to the app.
    AddMakeOptions(app, options, output)->callback([options, output] {
        // Asked inside the callback, since the count means nothing until the command line has been
        // parsed.
        options->output_given = output->count() > 0;
        Make(*options);
    });
}

// Makes a picture from bytes already in memory, with make's own option parser and checks, and
// writes no file; --force is accepted but has nothing to act on. The bytes behind image must stay
// valid until it returns.
MadeInMemory MakeInMemory(std::span<const uint8_t> image, const std::string& input,
                          const std::vector<std::string>& arguments,
                          const std::optional<PaletteFile>& palette) {
    // An app of its own for each call, without make's callback, so parsing only fills in the
    // options and does not start the command.
    CLI::App app;
    auto options = std::make_shared<MakeOptions>();
    CLI::Option* output = nullptr;
    AddMakeOptions(app, options, output);
    // CLI11 takes a vector of arguments last first.
    std::vector<std::string> reversed{arguments.rbegin(), arguments.rend()};
    // Added last so that it is read first: the arguments --bits 4 become "4", "--bits", "make".
    reversed.push_back("make");
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // Parse errors become the tool's own error type, so a caller meets the same kind of
        // exception as for a bad value found by PlanFor.
        throw UsageError(e.what());
    }
    // The image and palette arrive as bytes and the result goes back to the caller, so options
    // that name files or another source are refused. The first one found is the one reported.
    for (const auto& [given, what] : {std::pair{!options->images.empty(), "an image"},
                                      {output->count() > 0, "-o"},
                                      {options->test_card, "--test-card"},
                                      {!options->palette.empty(), "--palette FILE"}})
        if (given) throw UsageError(std::string("make: ") + what + " is not an option here");
    Plan plan = PlanFor(*options);
    // The report is always part of the text here. Both lines are needed, because PlanFor took the
    // measuring flag from --report, which may not have been given.
    plan.report = true;
    plan.conversion.measured = true;
    if (palette) {
        plan.conversion.palette_file = palette->name;
        // The bytes travel with the name, since the palette was handed over in memory.
        plan.conversion.palette_bytes = palette->bytes;
    }
    // No folder and no numbering: two inputs with the same DOS name get the same name here, and
    // telling them apart is left to the caller.
    const std::string name = DosNameFor(input);
    const Made made =
        MakeFrom([&] { return convert::DecodeImage(image, input); }, input, name, plan);
    MadeInMemory result;
    result.name = name;
    result.file = made.encoded.file;
    result.said = made.said;
    result.target = made.target;
    result.width = made.encoded.pic.width;
    result.height = made.encoded.pic.height;
    result.bits = made.encoded.pic.bits_per_pixel;
    return result;
}

}  // namespace picexe
