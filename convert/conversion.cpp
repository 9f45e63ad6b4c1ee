// The conversion pipeline: target, canvas, palette, dithering, then the smallest depth that
// holds the colours used.
#include "convert/conversion.hpp"

#include <algorithm>
#include <array>
#include <future>
#include <memory>
#include <unordered_map>

#include "convert/palette.hpp"
#include "convert/parallel.hpp"

namespace convert {

namespace {

int ColourBitsFor(const Target& target, int bits) {
    if (!bits) return target.bits;
    const bool allowed = target.palette == PaletteKind::MONOCHROME ? bits == 1
                         : target.bits == 8                        ? bits == 8
                                                                   : bits >= 1 && bits <= 4;
    if (!allowed)
        throw Error("--bits " + std::to_string(bits) + ": the " + target.name + " target takes " +
                    (target.palette == PaletteKind::MONOCHROME ? "only 1"
                     : target.bits == 8                        ? "only 8 (use vga16 for fewer)"
                                                               : "1, 2, 3 or 4"));
    return bits;
}

// A palette byte as the display shows it, so that the EGA and the VGA's DAC show one colour.
Srgb8 AsDisplayShows(Srgb8 c, PaletteKind kind) {
    if (kind == PaletteKind::EGA_64) return {EgaShown(c.r), EgaShown(c.g), EgaShown(c.b)};
    return DacColour(c);
}

Srgb8 Entry(const IndexedPicture& picture, int i) {
    const size_t at = static_cast<size_t>(i) * 3;
    return {picture.palette[at], picture.palette[at + 1], picture.palette[at + 2]};
}

// The source's own indexed palette, when the target can show its colours as they are and the
// source fills the picture pixel for pixel: the entries it uses (in their order) and each old
// index's new one.
struct KeptPalette {
    std::vector<Srgb8> colours;
    std::array<int, 256> new_index{};
};

std::optional<KeptPalette> Keepable(const SourceImage& source, PaletteKind kind, int colours) {
    if (!source.indexed || kind == PaletteKind::MONOCHROME) return std::nullopt;
    std::array<bool, 256> used{};
    for (uint8_t i : source.indexed->indices) used[i] = true;
    for (size_t i = 0; i < source.Pixels(); ++i)
        if (source.rgba[i * 4 + 3] != 0xFF) return std::nullopt;  // transparency to compose
    KeptPalette kept;
    for (int i = 0; i < 256; ++i) {
        if (!used[static_cast<size_t>(i)]) continue;
        const Srgb8 c = Entry(*source.indexed, i);
        if (kind == PaletteKind::EGA_64 && !(AsDisplayShows(c, kind) == c)) return std::nullopt;
        kept.new_index[static_cast<size_t>(i)] = static_cast<int>(kept.colours.size());
        kept.colours.push_back(AsDisplayShows(c, kind));
    }
    if (static_cast<int>(kept.colours.size()) > colours) return std::nullopt;
    return kept;
}

// The source lands pixel for pixel on the whole picture: nothing scaled, no margins.
bool OneToOne(const SourceImage& source, const Placement& p, int width, int height) {
    return p.width == source.width && p.height == source.height && p.x == 0 && p.y == 0 &&
           p.left == 0 && p.top == 0 && width == source.width && height == source.height;
}

// The colours the picture must show, as the display shows them, when they fit its palette:
// each once, darkest first.
std::optional<std::vector<Srgb8>> ExactColours(const std::vector<Srgb8>& wanted, PaletteKind kind,
                                               int colours) {
    if (wanted.empty() || kind == PaletteKind::MONOCHROME) return std::nullopt;
    std::vector<Srgb8> shown;
    for (Srgb8 c : wanted) {
        const Srgb8 s = AsDisplayShows(c, kind);
        // The EGA's colours lie far apart: one between them is dithered, to give off its light.
        if (kind == PaletteKind::EGA_64 && !(s == c)) return std::nullopt;
        if (std::find(shown.begin(), shown.end(), s) == shown.end()) shown.push_back(s);
    }
    if (static_cast<int>(shown.size()) > colours) return std::nullopt;
    std::stable_sort(shown.begin(), shown.end(), [](Srgb8 x, Srgb8 y) {
        return OklabFrom(LinearFrom(x)).l < OklabFrom(LinearFrom(y)).l;
    });
    return shown;
}

// Each canvas pixel's entry, when every pixel is one of the wanted colours as it stands (no
// blend of scaling or transparency): then nothing is dithered.
std::optional<std::vector<uint8_t>> ExactIndices(const LinearImage& canvas,
                                                 const std::vector<Srgb8>& wanted,
                                                 const std::vector<Srgb8>& stored,
                                                 PaletteKind kind) {
    std::unordered_map<uint32_t, uint8_t> entry;
    for (Srgb8 c : wanted) {
        const Srgb8 s = AsDisplayShows(c, kind);
        entry[uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b] = static_cast<uint8_t>(
            std::find(stored.begin(), stored.end(), s) - stored.begin());
    }
    std::vector<uint8_t> indices(canvas.pixels.size());
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
        const Srgb8 c = Srgb8From(canvas.pixels[i]);
        const auto found = entry.find(uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b);
        if (found == entry.end()) return std::nullopt;
        indices[i] = found->second;
    }
    return indices;
}

// What is dithered: the part of the canvas that the source covers, at one pixel per block when
// the source is drawn in blocks, so that each block stays one colour and each margin pixel is
// the background's entry.
// The whole canvas is the work itself, not a copy.
struct Work {
    const LinearImage& canvas;
    std::optional<LinearImage> part;  // unless the work is the whole canvas
    int column = 0, row = 0;          // the first block shown, across and down

    const LinearImage& Image() const { return part ? *part : canvas; }
    bool Whole() const { return !part; }
};

Work WorkOf(const LinearImage& canvas, const Placement& p) {
    Work w{canvas, std::nullopt};
    // Blocks of one pixel from the canvas's corner, as a source of the screen's size has, are
    // the canvas's pixels.
    const bool pixels = !p.block_width || (p.block_width == 1 && p.block_height == 1 &&
                                           p.origin_x == 0 && p.origin_y == 0);
    if (pixels && p.Covers(canvas.width, canvas.height)) return w;
    if (!p.block_width) {
        LinearImage& part = w.part.emplace(p.width, p.height);
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) part.At(x, y) = canvas.At(p.x + x, p.y + y);
        return w;
    }
    w.column = (p.x - p.origin_x) / p.block_width;
    w.row = (p.y - p.origin_y) / p.block_height;
    const int last_column = (p.x + p.width - 1 - p.origin_x) / p.block_width;
    const int last_row = (p.y + p.height - 1 - p.origin_y) / p.block_height;
    LinearImage& part = w.part.emplace(last_column - w.column + 1, last_row - w.row + 1);
    for (int r = 0; r < part.height; ++r)
        for (int c = 0; c < part.width; ++c)
            part.At(c, r) =
                canvas.At(std::max(p.x, p.origin_x + (w.column + c) * p.block_width),
                          std::max(p.y, p.origin_y + (w.row + r) * p.block_height));
    return w;
}

// The work's indices spread over the canvas, the margins taking `margin`.
std::vector<uint8_t> OnCanvas(const std::vector<uint8_t>& work_indices, const Work& w,
                              const Placement& p, int width, int height, uint8_t margin) {
    std::vector<uint8_t> indices(static_cast<size_t>(width) * static_cast<size_t>(height), margin);
    for (int y = p.y; y < p.y + p.height; ++y) {
        const int r = p.block_height ? (y - p.origin_y) / p.block_height - w.row : y - p.y;
        for (int x = p.x; x < p.x + p.width; ++x) {
            const int c = p.block_width ? (x - p.origin_x) / p.block_width - w.column : x - p.x;
            indices[PixelIndex(x, y, width)] =
                work_indices[PixelIndex(c, r, w.Image().width)];
        }
    }
    return indices;
}

// The entry the display shows closest to the colour.
uint8_t NearestEntry(const Palette& palette, Srgb8 colour) {
    const Oklab lab = OklabFrom(LinearFrom(colour));
    size_t best = 0;
    for (size_t i = 1; i < palette.lab.size(); ++i)
        if (DistanceSquared(palette.lab[i], lab) < DistanceSquared(palette.lab[best], lab))
            best = i;
    return static_cast<uint8_t>(best);
}

// The palette with the background as the display shows it, in place of the entry nearest to
// it when the palette is full: margins are the background exactly.
std::vector<Srgb8> WithBackground(std::vector<Srgb8> palette, Srgb8 background, PaletteKind kind,
                                  int colours) {
    if (std::find(palette.begin(), palette.end(), background) != palette.end()) return palette;
    if (static_cast<int>(palette.size()) < colours) {
        palette.push_back(background);
        return palette;
    }
    palette[NearestEntry(MakePalette(palette, kind), background)] = background;
    return palette;
}

// The passes of the refinement a free palette is fitted to.
constexpr int FIRST_PASSES = 2;

void NoteWhatIsLost(const SourceImage& source, const ConversionOptions& options,
                    const Target& target, const Placement& p, int width, int height,
                    Conversion& result) {
    if (width > target.width || height > target.height)
        result.notes.push_back("the picture is " + SizeText(width, height) + " but the " +
                               target.name + " screen " + SizeText(target.width, target.height) +
                               ": the display shows only its top-left part");
    else if (width < target.width || height < target.height)
        result.notes.push_back("the picture fills only the top-left " + SizeText(width, height) +
                               " of the " + SizeText(target.width, target.height) + " screen");
    if (options.fit == Fit::COVER && (p.left > 0.001f || p.top > 0.001f))
        result.notes.push_back(std::string("--fit cover cuts the source's ") +
                               (p.left > 0.001f ? "left and right" : "top and bottom") +
                               " edges to fill the screen");
    if (options.fit == Fit::NONE && (source.width > p.width || source.height > p.height))
        result.notes.push_back("--fit none shows only the middle " + SizeText(p.width, p.height) +
                               " of the " + SizeText(source.width, source.height) + " source");
    if (std::string(target.name) == "svga")
        result.notes.push_back("on a plain VGA the viewer shows only the top-left 320 x 200");
}

}  // namespace

void CheckOptions(const ConversionOptions& options) {
    if (options.target == "auto") return;
    const Target* target = FindTarget(options.target);
    if (!target)
        throw Error("--target: '" + options.target +
                    "' is not cga, hercules, ega, vga16, vga, svga or auto");
    ColourBitsFor(*target, options.bits);
}

Conversion Convert(const SourceImage& source, const ConversionOptions& options) {
    Conversion result;
    int colour_bits = 0;
    if (options.target == "auto") {
        TargetChoice choice =
            ChooseTarget(source, options.background, options.bits,
                         {options.width, options.height, options.fit, options.scale});
        result.target = choice.target;
        result.choice = choice.reason;
        colour_bits = choice.bits;
    } else {
        result.target = FindTarget(options.target);
        if (!result.target)
            throw Error("--target: '" + options.target +
                        "' is not cga, hercules, ega, vga16, vga, svga or auto");
        colour_bits = ColourBitsFor(*result.target, options.bits);
    }
    const Target& target = *result.target;
    const int width = options.width ? options.width : target.width;
    const int height = options.height ? options.height : target.height;
    const bool monochrome = colour_bits == 1;
    const PaletteKind kind = monochrome ? PaletteKind::MONOCHROME : target.palette;
    const int colours = 1 << colour_bits;
    const ColourSurvey survey = SurveyColours(source);
    const ScaleChoice scale = ChooseScale(source, survey, width, height, target.pixel_aspect,
                                          options.fit, options.scale);
    const Placement placement = Place(source.width, source.height, width, height,
                                      target.pixel_aspect, options.fit, scale.scale);
    NoteWhatIsLost(source, options, target, placement, width, height, result);
    if (scale.scale == Scale::NEAREST && !OneToOne(source, placement, width, height)) {
        result.scaling =
            placement.block_width
                ? "each source pixel is a block of " +
                      SizeText(placement.block_width, placement.block_height) + " screen pixels"
                : "each screen pixel takes the nearest source pixel (the source is larger than "
                  "the screen)";
        if (!scale.reason.empty()) result.scaling += ": " + scale.reason;
    }

    const LinearImage canvas = FitOnCanvas(source, width, height, target.pixel_aspect,
                                           options.fit, options.background, scale.scale);
    IndexedPicture& picture = result.picture;
    picture.width = width;
    picture.height = height;

    const bool margins = !placement.Covers(width, height);
    const Srgb8 background = AsDisplayShows(options.background, kind);
    const Work work = WorkOf(canvas, placement);
    std::vector<Srgb8> stored;
    bool fixed_order = false;
    std::optional<KeptPalette> kept;
    const std::vector<Srgb8> wanted = ColoursToShow(survey, options.background, margins);
    std::optional<std::vector<Srgb8>> exact;
    // What depends on the canvas alone is worked out beside the palette's choice: the canvas
    // as the eye sees it, and for a palette of 16 colours or fewer chosen here, what the
    // refinement needs of it (when the dithering is refined: such a palette always is).
    // (It is needed for the figure, and where two palettes may be held against each other.)
    const bool two_kinds = kind == PaletteKind::EGA_64 ||
                           (kind == PaletteKind::FREE && colours <= REFITTED_COLOURS);
    std::shared_future<SeenReference> seen_beside;
    if (options.measured || two_kinds)
        seen_beside = Beside([&canvas] { return SeenReference(canvas); }).share();
    // The refinement of the work: where that is the whole canvas, it sees what seen_beside does.
    // It waits on its own copy of seen_beside, as a thread beside this one may.
    auto refinement_of_work = [&work, seen = seen_beside] {
        return std::make_unique<Refinement>(
            work.Image(), work.Whole() && seen.valid() ? seen.get().SeenImage() : nullptr);
    };
    std::future<std::unique_ptr<Refinement>> prepared;
    auto prepare_beside = [&] {
        const bool refined = options.dither == Dither::FLOYD_STEINBERG && options.dither_level >= 1;
        return Beside([&refinement_of_work, refined] {
            return refined ? refinement_of_work() : nullptr;
        });
    };
    // A chosen palette holds the background for the margins.
    auto chosen = [&](std::vector<Srgb8> palette) {
        return margins ? WithBackground(std::move(palette), background, kind, colours) : palette;
    };
    if (!options.palette_file.empty()) {
        if (monochrome)
            throw Error("--palette: a black-and-white picture has no palette to choose");
        for (Srgb8 c : options.palette_bytes
                           ? ReadPalette(*options.palette_bytes, options.palette_file)
                           : ReadPaletteFile(options.palette_file))
            stored.push_back(AsDisplayShows(c, kind));
        if (static_cast<int>(stored.size()) > colours)
            throw Error("--palette: " + options.palette_file.string() + " has " +
                        std::to_string(stored.size()) + " colours; this picture holds " +
                        std::to_string(colours));
        fixed_order = true;
        result.palette_kept = true;
    } else if (OneToOne(source, placement, width, height) &&
               (kept = Keepable(source, kind, colours))) {
        stored = kept->colours;
        result.palette_kept = true;
    } else if ((exact = ExactColours(wanted, kind, colours))) {
        // Every colour shows as it is: none is traded for a blend, none merged with another.
        stored = *exact;
        result.colours_exact = true;
    } else if (kind == PaletteKind::EGA_64) {
        prepared = prepare_beside();
        stored = chosen(ChooseEgaColours(canvas, colours));
    } else if (kind == PaletteKind::FREE) {
        if (colours <= REFITTED_COLOURS) prepared = prepare_beside();
        stored = chosen(QuantiseFree(canvas, colours));
    } else {
        stored = {{0, 0, 0}, {255, 255, 255}};
    }

    // Every picture made is held against the canvas as the eye sees it, taken once.
    const SeenReference* seen_canvas = seen_beside.valid() ? &seen_beside.get() : nullptr;
    auto on_canvas = [&](const std::vector<uint8_t>& work_indices, const Palette& palette) {
        return OnCanvas(work_indices, work, placement, width, height,
                        NearestEntry(palette, options.background));
    };
    // A palette and the work's indices into it, before they go on the canvas.
    struct Candidate {
        std::vector<Srgb8> stored;
        Palette palette;
        std::vector<uint8_t> indices;
        double delta_e = 0;
    };
    auto shows = [&](const Candidate& c) {
        return seen_canvas->MeanDeltaE(on_canvas(c.indices, c.palette), c.palette.shown);
    };
    auto diffused = [&](std::vector<Srgb8> palette_bytes, bool refine) {
        Candidate c{palette_bytes, MakePalette(std::move(palette_bytes), kind), {}, 0};
        c.indices = DitherOnto(work.Image(), c.palette, options.dither, options.dither_level, refine);
        return c;
    };
    // A second palette: for a free one, libimagequant's moved to fit our dithering, which it
    // then mixes closer; for the EGA, a free palette moved onto its colours, which can mix
    // better under dithering than the medoids, which suit nearest colours.
    const bool two_palettes = !fixed_order && !kept && !exact && two_kinds;
    std::optional<std::vector<uint8_t>> undithered;
    std::optional<double> delta_e;  // when the picture's is known already
    if (kept) {
        picture.indices.resize(source.Pixels());
        for (size_t i = 0; i < source.Pixels(); ++i)
            picture.indices[i] = static_cast<uint8_t>(kept->new_index[source.indexed->indices[i]]);
    } else if (exact && (undithered = ExactIndices(canvas, wanted, stored, kind))) {
        picture.indices = std::move(*undithered);
    } else if (monochrome) {
        const Palette palette = MakePalette(stored, kind);
        picture.indices = on_canvas(
            DitherMonochrome(work.Image(), options.dither, options.dither_level), palette);
    } else if (!two_palettes) {
        const Candidate only = diffused(stored, true);
        picture.indices = on_canvas(only.indices, only.palette);
        if (options.measured) delta_e = shows(only);
    } else {
        // Both palettes are diffused and only the one that shows closer is refined: the
        // refinement is most of the time, and it lowers both alike.
        const bool refines = Refines(MakePalette(stored, kind), options.dither, options.dither_level);
        // What does not wait on another step runs beside it, on a thread of its own.
        std::unique_ptr<Refinement> refinement;
        auto ready = [&](std::future<std::unique_ptr<Refinement>>& f) {
            std::unique_ptr<Refinement> r = f.valid() ? f.get() : nullptr;
            return refines && !r ? refinement_of_work() : std::move(r);
        };
        Candidate first, second;
        if (kind == PaletteKind::FREE) {
            first = diffused(stored, false);
            std::future<double> first_shows = Beside([&, diffused_indices = first.indices] {
                return seen_canvas->MeanDeltaE(on_canvas(diffused_indices, first.palette),
                                               first.palette.shown);
            });
            // The fit follows the refinement's patterns: its first passes change most.
            refinement = ready(prepared);
            if (refines) refinement->Run(first.palette, first.indices, FIRST_PASSES);
            second = diffused(chosen(FittedToDithering(*seen_canvas->SeenImage(),
                                                  on_canvas(first.indices, first.palette), stored)),
                              false);
            second.delta_e = shows(second);
            first.delta_e = first_shows.get();
        } else {
            std::future<Candidate> other = Beside([&] {
                Candidate c = diffused(chosen(EgaColoursFromFree(canvas, colours)), false);
                c.delta_e = shows(c);
                return c;
            });
            first = diffused(stored, false);
            first.delta_e = shows(first);
            second = other.get();
            refinement = ready(prepared);
        }
        Candidate& best = second.delta_e < first.delta_e ? second : first;
        if (refines)
            refinement->Run(best.palette, best.indices);
        else
            delta_e = best.delta_e;
        stored = std::move(best.stored);
        picture.indices = on_canvas(best.indices, best.palette);
    }
    if (delta_e)
        result.delta_e = delta_e;
    else if (options.measured)
        result.delta_e = seen_canvas->MeanDeltaE(picture.indices, MakePalette(stored, kind).shown);

    // Only the entries used, in their order. A fixed palette keeps every entry in place, and
    // a black-and-white picture keeps black at 0 and white at 1.
    std::array<bool, 256> seen{};
    for (uint8_t i : picture.indices) seen[i] = true;
    std::vector<Srgb8> used = stored;
    if (!fixed_order && !monochrome) {
        std::array<uint8_t, 256> remap{};
        used.clear();
        for (size_t i = 0; i < stored.size(); ++i) {
            if (!seen[i]) continue;
            remap[i] = static_cast<uint8_t>(used.size());
            used.push_back(stored[i]);
        }
        for (uint8_t& i : picture.indices) i = remap[i];
    }
    result.colours_used = static_cast<int>(std::count(seen.begin(), seen.end(), true));
    for (size_t i = 0; i < used.size(); ++i) {
        picture.palette[i * 3 + 0] = used[i].r;
        picture.palette[i * 3 + 1] = used[i].g;
        picture.palette[i * 3 + 2] = used[i].b;
    }
    if (monochrome)
        picture.bits_per_pixel = 1;
    else if (target.bits == 8)
        picture.bits_per_pixel = 8;
    else  // at least 2: one bit would show black and white whatever the palette says
        picture.bits_per_pixel = std::max(2, PlanesFor(used.size()));
    return result;
}

}  // namespace convert
