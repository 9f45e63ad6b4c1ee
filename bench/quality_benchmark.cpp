// Prints how close make's pictures come to their source against the usual tools on the same
// scaled input (pngquant, ImageMagick, netpbm), and make's time against pngquant's.
//
//   quality_benchmark PICEXE [IMAGE...]
//
// Without images it takes ImageMagick's built-in rose, logo and wizard and the photographs and
// artwork of Debian packages that are installed (mate-backgrounds, Adwaita icons). Each figure
// is the mean Oklab distance as the eye blurs the pixels (convert/eye.hpp), as `make --report`
// prints it, of the picture as the display shows it; lower is better.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "convert/conversion.hpp"
#include "convert/load.hpp"
#include "convert/palette.hpp"
#include "convert/png.hpp"

namespace {

namespace fs = std::filesystem;

// Only the path is worked out here, before main starts; main creates the folder before anything
// writes to it. The process id keeps two benchmarks running at once apart.
const fs::path WORK = fs::temp_directory_path() / ("picexe_bench_" + std::to_string(getpid()));

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The parentheses make the redirection cover every command of a pipeline, not just the last, while
// a "> file" inside them still takes effect. For a pipeline, the shell reports the status of its
// last command.
bool Shell(const std::string& command) {
    const int status = std::system(("(" + command + ") >/dev/null 2>&1").c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Rounds the linear pixels to 8-bit sRGB, the form in which both the other tools and OurFigure
// then read the scaled picture.
void WritePng(const convert::LinearImage& image, const fs::path& path) {
    std::vector<uint8_t> rgb;
    for (const convert::Linear& p : image.pixels) {
        const convert::Srgb8 c = convert::Srgb8From(p);
        rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
    const std::vector<uint8_t> png = convert::EncodeRgbPng(image.width, image.height, rgb);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a tool opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// Each pixel takes four bytes in rgba, of which the fourth is left out: pixel 2 is read from bytes
// 8, 9 and 10.
convert::LinearImage Linear(const convert::SourceImage& image) {
    convert::LinearImage out(image.width, image.height);
    for (size_t i = 0; i < image.Pixels(); ++i)
        out.pixels[i] =
            convert::LinearFrom({image.rgba[i * 4], image.rgba[i * 4 + 1], image.rgba[i * 4 + 2]});
    return out;
}

// Another tool's result as the display shows it (through the VGA's 6-bit DAC for the free
// palettes, as the viewer loads a kept palette), nothing when the tool failed.
std::optional<double> Figure(const convert::LinearImage& scaled, const fs::path& result,
                             bool through_dac) {
    // A tool that failed leaves no file here, because main's run() deletes the output after each
    // tool.
    if (!fs::exists(result)) return std::nullopt;
    convert::LinearImage made;
    try {
        made = Linear(convert::LoadImage(result));
    } catch (const convert::Error&) {
        return std::nullopt;
    }
    // Pixels can be compared one to one only when both pictures have the same size.
    if (made.width != scaled.width || made.height != scaled.height) return std::nullopt;
    if (through_dac)
        for (convert::Linear& p : made.pixels) {
            // The DAC works on 8-bit channel values, so each pixel goes from linear to sRGB,
            // through the DAC's rounding, and back to linear for the comparison.
            const convert::Srgb8 c = convert::Srgb8From(p);
            p = convert::LinearFrom(
                {convert::DacShownFor(c.r), convert::DacShownFor(c.g), convert::DacShownFor(c.b)});
        }
    return convert::MeanDeltaE(scaled, made);
}

// Our result as the display shows it.
double OurFigure(const convert::LinearImage& scaled, const fs::path& scaled_png, const char* target,
                 int bits) {
    // Converts in this process instead of starting picexe, and loads the PNG instead of using
    // `scaled` directly, so that make starts from the same 8-bit rounding as the other tools.
    // Width and height are those of the input, so STRETCH has nothing to distort.
    convert::ConversionOptions options;
    options.target = target;
    options.bits = bits;
    options.width = scaled.width;
    options.height = scaled.height;
    options.fit = convert::Fit::STRETCH;
    return convert::Convert(convert::LoadImage(scaled_png), options).delta_e.value();
}

// ImageMagick picks 16 colours; each moves to the nearest of the EGA's 64; the picture is
// remapped onto them with Floyd-Steinberg.
bool EgaWithImageMagick(const fs::path& in, const fs::path& out) {
    const fs::path colours = WORK / "ega_colours.txt", palette = WORK / "ega_palette.ppm";
    // "-compress none" makes the PPM plain text, which the stream extraction below depends on;
    // "-unique-colors" reduces the picture to one pixel for each colour used.
    if (!Shell("convert " + Quoted(in) + " -dither None -colors 16 -unique-colors -depth 8 " +
               "-compress none " + Quoted(WORK / "ega_unique.ppm")))
        return false;
    std::ifstream ppm(WORK / "ega_unique.ppm");
    std::string magic;
    int width = 0, height = 0, max = 0;
    ppm >> magic >> width >> height >> max;
    std::ostringstream snapped;
    snapped << "P3\n" << width << " " << height << "\n255\n";
    for (int i = 0; i < width * height * 3; ++i) {
        int v = 0;
        ppm >> v;
        // Rounds a channel to the nearest of four levels, 0 to 3, and multiplies by 85 to get 0,
        // 85, 170 or 255. With max 255, v = 100 gives (300 + 127) / 255 = 1, so 85; v = 130 gives
        // 517 / 255 = 2, so 170. Two colours may land on the same one, which leaves fewer than 16
        // different ones.
        snapped << ((v * 3 + max / 2) / max) * 85 << "\n";
    }
    std::ofstream(palette) << snapped.str();
    return Shell("convert " + Quoted(in) + " -dither FloydSteinberg -remap " + Quoted(palette) +
                 " " + Quoted(out));
}

struct Row {
    std::string image;
    std::string kind;
    double ours;
    // In the order the tools ran; an empty figure is printed as "failed".
    std::vector<std::pair<std::string, std::optional<double>>> theirs;
};

void Print(const std::vector<Row>& rows) {
    std::printf("\n%-22s %-16s %8s   %s\n", "image", "colours", "make", "others");
    for (const Row& r : rows) {
        std::printf("%-22s %-16s %8.4f  ", r.image.c_str(), r.kind.c_str(), r.ours);
        for (const auto& [tool, figure] : r.theirs) {
            if (figure)
                std::printf("  %s %.4f%s", tool.c_str(), *figure,
                            *figure < r.ours ? " (better)" : "");
            else
                std::printf("  %s failed", tool.c_str());
        }
        std::printf("\n");
    }
}

// The built-in pictures come first, so that when all three can be made, index 3 is the first
// installed package picture; main picks its timing photograph by that index.
std::vector<fs::path> DefaultImages() {
    std::vector<fs::path> images;
    for (const char* builtin : {"rose", "logo", "wizard"}) {
        const fs::path p = WORK / (std::string(builtin) + ".png");
        if (Shell("convert " + std::string(builtin) + ": " + Quoted(p))) images.push_back(p);
    }
    for (const char* packaged : {"/usr/share/backgrounds/mate/nature/LadyBird.jpg",
                                 "/usr/share/backgrounds/mate/nature/YellowFlower.jpg",
                                 "/usr/share/backgrounds/mate/nature/Garden.jpg",
                                 "/usr/share/backgrounds/mate/desktop/GreenTraditional.jpg",
                                 "/usr/share/icons/Adwaita/512x512/devices/camera-web.png",
                                 "/usr/share/icons/hicolor/256x256/apps/dosbox.png"})
        if (fs::exists(packaged)) images.push_back(packaged);
    return images;
}

// The mean over the repeats, run one after another; the start of a shell is part of each.
double SecondsOf(const std::string& command, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) Shell(command);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
           repeats;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: quality_benchmark PICEXE [IMAGE...]\n";
        return 2;
    }
    const std::string picexe = argv[1];
    fs::create_directories(WORK);
    // With no image arguments this range is empty, and the default images take over.
    std::vector<fs::path> images(argv + 2, argv + argc);
    if (images.empty()) images = DefaultImages();

    struct Kind {
        const char* name;
        const char* target;
        int bits;
    } kinds[] = {{"256 (svga)", "svga", 0},
                 {"16 (vga16)", "vga16", 0},
                 {"16 of 64 (ega)", "ega", 0},
                 {"2 (vga16, 1 bit)", "vga16", 1}};
    std::vector<Row> rows;
    for (const fs::path& image : images) {
        const convert::SourceImage source = convert::LoadImage(image);
        for (const Kind& k : kinds) {
            // Everyone starts from the same picture: the source fitted to the target's screen.
            const convert::Target& t = *convert::FindTarget(k.target);
            const convert::LinearImage scaled = convert::FitOnCanvas(
                source, t.width, t.height, t.pixel_aspect, convert::Fit::CONTAIN, {0, 0, 0});
            // The same two names serve every picture and kind, so each round overwrites the input
            // and relies on run() to clear the output.
            const fs::path in = WORK / "scaled.png", out = WORK / "out.png";
            WritePng(scaled, in);
            // OurFigure reads scaled.png back, so it has to come after WritePng.
            Row row{image.filename().string(), k.name, OurFigure(scaled, in, k.target, k.bits), {}};
            // Decides whether the other tools' results are passed through the DAC: only for a free
            // palette, and not for the 1-bit kind, whose result is compared as written.
            const bool free = t.palette == convert::PaletteKind::FREE && k.bits != 1;
            // The command is evaluated as the argument `ran`, so it has finished before the body
            // looks at its output. Removing the output afterwards keeps one tool's picture from
            // being taken for the next one's.
            auto run = [&](const std::string& tool, bool ran) {
                row.theirs.push_back({tool, ran ? Figure(scaled, out, free) : std::nullopt});
                fs::remove(out);
            };
            const std::string colours = std::string(k.target) == "svga" ? "256" : "16";
            // Tested before the target's name, because the 1-bit kind also has the target vga16
            // and would otherwise go to the 16-colour tools.
            if (k.bits == 1) {
                run("pamditherbw -fs",
                    Shell("pngtopam " + Quoted(in) +
                          " | ppmtopgm | pamditherbw -fs | pamtopnm | pnmtopng > " + Quoted(out)));
            } else if (std::string(k.target) == "ega") {
                run("ImageMagick EGA recipe", EgaWithImageMagick(in, out));
            } else {
                run("pngquant", Shell("pngquant --force --floyd=1 --output " + Quoted(out) + " " +
                                      colours + " " + Quoted(in)));
                run("ImageMagick",
                    Shell("convert " + Quoted(in) + " -dither FloydSteinberg -colors " + colours +
                          " " + Quoted(out)));
            }
            rows.push_back(std::move(row));
        }
    }
    Print(rows);

    // Time: a 640 x 480 photograph made into a 256-colour picture, against pngquant alone.
    const fs::path photo = images.size() > 3 ? images[3] : images.front();
    const fs::path photo_png = WORK / "photo640.png";
    // The "!" makes ImageMagick give exactly 640 x 480 whatever the photograph's proportions. This
    // is done once, outside the timing, and both commands read the result.
    Shell("convert " + Quoted(photo) + " -resize 640x480! " + Quoted(photo_png));
    constexpr int REPEATS = 5;
    const double make = SecondsOf(picexe + " make " + Quoted(photo_png) + " --target svga -o " +
                                      Quoted(WORK / "T.EXE") + " --force",
                                  REPEATS);
    const double pngquant = SecondsOf(
        "pngquant --force --output " + Quoted(WORK / "t.png") + " 256 " + Quoted(photo_png),
        REPEATS);
    std::printf(
        "\n640 x 480 photo (%s): make --target svga %.3f s, pngquant 256 %.3f s (%.2f times)\n",
        photo.filename().c_str(), make, pngquant, make / pngquant);
    fs::remove_all(WORK);
    return 0;
}
