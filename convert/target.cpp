// Target displays: the automatic choice and the description of where a picture shows.
#include "convert/target.hpp"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace convert {

namespace {

// Neighbours whose largest component difference is at most this step apart change softly, as
// in a photo's gradients and noise; pixel art steps further or not at all.
constexpr int SOFT_STEP = 8;
// A source with hard edges has soft steps between fewer than this share of its neighbours.
constexpr double MOST_SOFT_SHARE = 0.05;

// Only a count of exactly 1 takes the singular, so 0 reads "0 colours".
std::string Colours(size_t count) {
    return std::to_string(count) + (count == 1 ? " colour" : " colours");
}

// Each component must equal one of EGA_LEVELS exactly. Nothing is rounded, so one component a
// single step off makes the whole colour no EGA colour.
bool IsEgaColour(Srgb8 c) {
    auto level = [](uint8_t v) {
        return std::find(EGA_LEVELS.begin(), EGA_LEVELS.end(), v) != EGA_LEVELS.end();
    };
    return level(c.r) && level(c.g) && level(c.b);
}

// Packs a colour into 24 bits, red highest, so that different colours get different keys: {1, 2,
// 3} gives 0x010203. Alpha has no part in it.
uint32_t Key(Srgb8 c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }

// The margins a target's screen leaves around the source, fitted as make fits it.
// The picture is the screen's size unless --size says otherwise.
bool LeavesMargins(const SourceImage& source, const ColourSurvey& survey, const Target& t,
                   const PictureRequest& request) {
    // Width and height fall back to the target's screen separately, each when its request is 0.
    const int width = request.width ? request.width : t.width;
    const int height = request.height ? request.height : t.height;
    // Place needs a settled scale, so AUTO is resolved here first; only the scale is kept and the
    // reason dropped.
    const Scale used =
        ChooseScale(source, survey, width, height, t.pixel_aspect, request.fit, request.scale)
            .scale;
    return !Place(source.width, source.height, width, height, t.pixel_aspect, request.fit, used)
                .Covers(width, height);
}

// The target whose screen is the source's size, when the source's colours are ones it shows:
// the source is then that screen's pixels.
const Target* ScreenOfTheSourcesSize(const SourceImage& source, const ColourSurvey& survey,
                                     int bits) {
    // The first match in TARGETS wins. At 640 x 480 that puts vga16 before svga, so a source of
    // few colours gets planes and only a richer one gets 8 bits.
    for (const Target& t : TARGETS) {
        if (t.width != source.width || t.height != source.height) continue;
        // A given depth must suit the target: 1 for a monochrome one, 8 for an 8-bit one, 1 to 4
        // for the planar ones. With bits 0 the test is skipped.
        if (bits && (t.palette == PaletteKind::MONOCHROME ? bits != 1
                     : t.bits == 8                        ? bits != 8
                                                          : bits > 4))
            continue;
        // This has to come before the counting below: SurveyColours leaves the list empty when
        // there are many colours, and a count of 0 would pass as few.
        if (survey.transparent || survey.many) {
            if (t.bits == 8 && !survey.many) return &t;  // the background is one colour more
            continue;
        }
        const size_t count = survey.colours.size();
        switch (t.palette) {
            case PaletteKind::MONOCHROME:
                if (survey.BlackAndWhite()) return &t;
                break;
            case PaletteKind::EGA_64:
                // Both conditions matter: at most 16 colours at once, and each of them one the EGA
                // can make.
                if (count <= 16 && std::all_of(survey.colours.begin(), survey.colours.end(),
                                               IsEgaColour))
                    return &t;
                break;
            case PaletteKind::FREE:
                // With a free palette only the number of colours limits the match, not which ones
                // they are.
                if (count <= (t.bits == 8 ? 256u : 16u)) return &t;
                break;
        }
    }
    return nullptr;
}

// What --target svga would give instead of vga, for a source larger than vga's screen.
std::string SuperVgaInstead(const SourceImage& source) {
    // Both sides must fit for the hint to be left out; a 320 x 240 source still gets it. The empty
    // string lets callers append the result unconditionally.
    if (source.width <= 320 && source.height <= 200) return "";
    return "; --target svga gives 640 x 480 x 256, which only a super VGA shows whole (a plain "
           "VGA shows its top-left 320 x 200)";
}

}  // namespace

// A linear search over at most MOST_SURVEYED entries. It finds nothing when many is set, as the
// list is then empty.
bool ColourSurvey::Holds(Srgb8 colour) const {
    return std::find(colours.begin(), colours.end(), colour) != colours.end();
}

// Transparency rules this out even when the opaque pixels are black and white, because the
// background that shows through may be another colour. The many test is needed too: all_of is true
// for the emptied list.
bool ColourSurvey::BlackAndWhite() const {
    return !many && !transparent && colours.size() <= 2 &&
           std::all_of(colours.begin(), colours.end(), [](Srgb8 c) {
               return c == Srgb8{0, 0, 0} || c == Srgb8{255, 255, 255};
           });
}

// Reads the pixels once, gathering distinct colours in order of first appearance, and stops early
// when the rest could change neither many nor grey.
ColourSurvey SurveyColours(const SourceImage& source) {
    ColourSurvey survey;
    std::unordered_set<uint32_t> seen;
    for (size_t i = 0; i < source.Pixels(); ++i) {
        const uint8_t* p = &source.rgba[i * 4];
        // The colour stored under a fully transparent pixel is never seen, so it counts neither as
        // a colour nor against grey.
        if (p[3] == 0) {
            survey.transparent = true;
            continue;
        }
        // Blending with the background can make colours that are not in the source, so a single
        // such pixel means the list cannot be complete. Its own components still count for grey.
        if (p[3] != 0xFF) survey.many = true;
        const Srgb8 c{p[0], p[1], p[2]};
        if (c.r != c.g || c.g != c.b) survey.grey = false;
        // Once many is set the set stops growing; until then insert reports whether the colour is
        // new.
        if (!survey.many && seen.insert(Key(c)).second) {
            // Only a new colour gets here, so a source of exactly 256 colours keeps its list and
            // the 257th sets many.
            if (survey.colours.size() == MOST_SURVEYED)
                survey.many = true;
            else
                survey.colours.push_back(c);
        }
        // After this break transparent covers only the pixels read so far, so users of the survey
        // must look at many or grey before relying on it.
        if (survey.many && !survey.grey) break;
    }
    // A partial list would look like a complete one, so many always goes with an empty list.
    if (survey.many) survey.colours.clear();
    return survey;
}

// The background is added last, and only if the source lacks it. Sixteen colours with margins in a
// new colour become 17, one more than four planes hold.
std::vector<Srgb8> ColoursToShow(const ColourSurvey& survey, Srgb8 background, bool margins) {
    if (survey.many) return {};
    std::vector<Srgb8> colours = survey.colours;
    if ((margins || survey.transparent) && !survey.Holds(background)) colours.push_back(background);
    return colours;
}

// Compares each pixel with its right and lower neighbour, so each pair counts once: a 3 x 2 source
// has 4 pairs across and 3 down, 7 in all.
bool HasHardEdges(const SourceImage& source) {
    size_t pairs = 0, soft = 0;
    auto compare = [&](size_t a, size_t b) {
        const uint8_t* p = &source.rgba[a * 4];
        const uint8_t* q = &source.rgba[b * 4];
        int step = 0;
        // Alpha counts like the colour components, so an abrupt edge of opacity is a hard edge
        // too.
        for (int k = 0; k < 4; ++k) step = std::max(step, std::abs(p[k] - q[k]));
        ++pairs;
        // Equal neighbours are not soft but still count as pairs, so flat areas speak for hard
        // edges. Of 1000 pairs, 49 may be soft and 51 may not.
        if (step > 0 && step <= SOFT_STEP) ++soft;
    };
    // Widened before multiplying, so that y * width is not computed in int.
    const size_t width = static_cast<size_t>(source.width);
    for (size_t y = 0; y < static_cast<size_t>(source.height); ++y)
        for (size_t x = 0; x < width; ++x) {
            const size_t i = y * width + x;
            if (x + 1 < width) compare(i, i + 1);
            if (y + 1 < static_cast<size_t>(source.height)) compare(i, i + width);
        }
    // A single pixel has no neighbours and is reported as having no hard edges.
    return pairs > 0 && static_cast<double>(soft) < MOST_SOFT_SHARE * static_cast<double>(pairs);
}

ScaleChoice ChooseScale(const SourceImage& source, const ColourSurvey& survey, int canvas_width,
                        int canvas_height, float pixel_aspect, Fit fit, Scale scale) {
    // A scale the user gave is returned before anything is looked at, with no reason to report.
    if (scale != Scale::AUTO) return {scale, ""};
    if (fit == Fit::NONE ||
        !ShownLarge(source.width, source.height, canvas_width, canvas_height, pixel_aspect))
        return {Scale::SMOOTH, ""};
    // Many must be tested as well, since the list is empty then and would count as few.
    const bool few = !survey.many && survey.colours.size() <= FEW_COLOURS;
    // The pixels are scanned only when the colour count has not already decided for nearest
    // neighbour.
    if (!few && !HasHardEdges(source)) return {Scale::SMOOTH, ""};
    return {Scale::NEAREST,
            std::string("the ") + SizeText(source.width, source.height) +
                " source is small and has " +
                (few ? Colours(survey.colours.size()) : "hard edges") +
                " (--scale smooth blends its pixels instead)"};
}

// The name must match exactly, case included. The pointer leads into TARGETS, so it stays valid
// and nobody frees it.
const Target* FindTarget(std::string_view name) {
    for (const Target& t : TARGETS)
        if (name == t.name) return &t;
    return nullptr;
}

// Tries the choices from most to least exact: the source as a screen's own pixels, then the depth
// the user gave, then all colours in planes, greys, up to 256 colours, and last a photo. Each step
// relies on the earlier ones having failed.
TargetChoice ChooseTarget(const SourceImage& source, Srgb8 background, int bits,
                          const PictureRequest& request) {
    const std::string size = SizeText(source.width, source.height);
    const ColourSurvey survey = SurveyColours(source);
    // A requested canvas of another size means the source will not be taken pixel for pixel, so
    // the search by screen size is skipped.
    const bool sized_apart =
        request.width && (request.width != source.width || request.height != source.height);
    if (const Target* same = sized_apart ? nullptr : ScreenOfTheSourcesSize(source, survey, bits)) {
        // The source fills this screen, so there are no margins and the background counts only
        // through transparency.
        const size_t count = ColoursToShow(survey, background, false).size();
        // One plane is kept for black and white. PlanesFor would give 1 for red and blue too, so
        // other pairs are raised to 2 planes.
        const int needed = same->bits == 8 || same->palette == PaletteKind::MONOCHROME
                               ? same->bits
                           : survey.BlackAndWhite() ? 1
                                                    : std::max(2, PlanesFor(count));
        return {same, needed,
                "the " + size + " source is the " + same->name + " screen's size, in " +
                    Colours(count) + " it shows: taken pixel for pixel"};
    }
    // Both names must stay in TARGETS, because the results are dereferenced unchecked.
    const Target& vga16 = *FindTarget("vga16");
    const Target& vga = *FindTarget("vga");
    if (bits == 1) return {&vga16, 1, "--bits 1: black and white at 640 x 480"};
    if (bits >= 2 && bits <= 4)
        return {&vga16, bits,
                "--bits " + std::to_string(bits) + ": planes at 640 x 480, which every VGA shows"};
    if (bits == 8)
        return {&vga, 8,
                "--bits 8: 256 colours at 320 x 200, which every VGA shows whole" +
                    SuperVgaInstead(source)};

    // The colours on vga16's screen, its margins included; then on vga's.
    const std::vector<Srgb8> on_vga16 =
        ColoursToShow(survey, background, LeavesMargins(source, survey, vga16, request));
    const size_t count = on_vga16.size();
    // Many is tested first because its empty list would give a count of 0.
    if (!survey.many && count <= 16) {
        // Tests the colours shown, not survey.BlackAndWhite(): a coloured background in the
        // margins rules one plane out, while a transparent source on white may still use it.
        const bool black_and_white =
            count <= 2 && std::all_of(on_vga16.begin(), on_vga16.end(), [](Srgb8 c) {
                return c == Srgb8{0, 0, 0} || c == Srgb8{255, 255, 255};
            });
        // Five colours need 3 planes, and the reason then says 8 at 640 x 480.
        const int needed = black_and_white ? 1 : std::max(2, PlanesFor(count));
        // ColoursToShow adds nothing but the background, so a larger count means it was added.
        const bool margin_counted = count > survey.colours.size();
        return {&vga16, needed,
                "the picture has " + Colours(count) +
                    (margin_counted ? " with the background" : "") + ": " +
                    std::to_string(1 << needed) +
                    " at 640 x 480, which every VGA shows whole"};
    }
    const bool grey_background = background.r == background.g && background.g == background.b;
    // Transparent pixels show the background, which 16 greys could not give if it were coloured.
    if (survey.grey && (grey_background || !survey.transparent))
        return {&vga16, 4,
                "the source is grey: 16 greys, dithered, at 640 x 480, which every VGA shows whole"};
    // Counted afresh, because a source that leaves margins on one screen shape may cover the
    // other. With 256 colours and a new background the count is 257 and the source is treated as a
    // photo.
    if (!survey.many) {
        const size_t on_vga =
            ColoursToShow(survey, background, LeavesMargins(source, survey, vga, request))
                .size();
        if (on_vga <= 256)
            return {&vga, 8,
                    "the picture has " + Colours(on_vga) +
                        ": all of them at 320 x 200, which every VGA shows whole" +
                        SuperVgaInstead(source)};
    }
    return {&vga, 8,
            "a " + size + " photo: 256 colours at 320 x 200, which every VGA shows whole" +
                SuperVgaInstead(source)};
}

std::string SizeText(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Anything above 8 colours gives 4, even above 16, so callers check that limit themselves.
int PlanesFor(size_t colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 8 ? 3 : 4; }

std::string ColoursText(const Target& target) {
    if (target.palette == PaletteKind::MONOCHROME) return "2 colours";
    // Needs its own case, as the depth alone would give "16 colours" and hide that they are chosen
    // from 64.
    if (target.palette == PaletteKind::EGA_64) return "16 of 64 colours";
    return std::to_string(1 << target.bits) + " colours";
}

std::string ModeName(const Target& target) {
    // The super VGA displays share one general name here; the others go by their own.
    const char* display =
        picture::IsSuperVga(target.display) ? "super VGA" : picture::NameOf(target.display);
    return std::string(display) + " " + SizeText(target.width, target.height) + ", " +
           ColoursText(target);
}

namespace {

// Every super VGA display shows a picture as the VESA display does.
constexpr bool SuperVgasAgree() {
    const picture::Display& vesa = *picture::FindDisplayRow(picture::DISPLAY_VESA);
    for (const picture::Display& d : picture::DISPLAYS) {
        if (!picture::IsSuperVga(d.code)) continue;
        for (int16_t bits = 1; bits <= 8; ++bits) {
            const picture::ModeRow* a = picture::ModeFor(d, bits);
            const picture::ModeRow* b = picture::ModeFor(vesa, bits);
            // A depth without a mode fails as well, so each super VGA display must have one for
            // every depth from 1 to 8. Only the screen sizes are compared.
            if (!a || !b || a->geometry.width != b->geometry.width ||
                a->geometry.height != b->geometry.height)
                return false;
        }
    }
    return true;
}
// WhereItShows asks the VESA display on behalf of every super VGA, so a display row that differs
// stops the build here.
static_assert(SuperVgasAgree());

}  // namespace

// The display kinds as the viewer meets them without a switch: the card, and the display it
// drives there (a super VGA takes only the pictures that ask for one). A kind that has no mode
// for the picture's depth refuses it.
std::string WhereItShows(int width, int height, int bits) {
    struct Display {
        const char* name;
        int width, height;  // the screen the viewer uses there, 0 when it refuses the picture
    };
    // The display functions take 16-bit values. A plain cast could turn a width of 65536 into 0;
    // clamped, it stays larger than any screen.
    auto clamp = [](int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); };
    const int16_t w = clamp(width), h = clamp(height), depth = clamp(bits);
    // Takes the same two steps for each card: which display it would use for this picture, then
    // that display's mode for the depth.
    auto on = [&](const char* name, picture::DisplayCode card) {
        const picture::DisplayCode shown = picture::DisplayChosen(card, w, h, depth);
        const picture::ModeRow* mode = picture::ModeFor(*picture::FindDisplayRow(shown), depth);
        return mode ? Display{name, mode->geometry.width, mode->geometry.height}
                    : Display{name, 0, 0};
    };
    std::vector<Display> displays;
    // The order here is the order in the text: super VGA leads when such a card would use a super
    // VGA mode for the picture, otherwise VGA does.
    if (picture::IsSuperVga(picture::DisplayChosen(picture::DISPLAY_VESA, w, h, depth)))
        displays = {on("every super VGA", picture::DISPLAY_VESA),
                    on("a plain VGA", picture::DISPLAY_VGA)};
    else
        displays = {on("VGA", picture::DISPLAY_VGA), on("every super VGA", picture::DISPLAY_VESA)};
    for (picture::DisplayCode card :
         {picture::DISPLAY_EGA, picture::DISPLAY_CGA, picture::DISPLAY_HERCULES})
        displays.push_back(on(picture::NameOf(card), card));
    const std::string colours = bits == 1 ? "2" : std::to_string(1 << std::min(bits, 8));

    // One phrase per way of showing, with the displays that show it so, in order.
    std::vector<std::pair<std::string, std::vector<std::string>>> ways;
    std::vector<std::string> refusing;
    for (const Display& d : displays) {
        if (!d.width) {
            refusing.push_back(d.name);
            continue;
        }
        std::string how;
        // Equality must be tested first, since an equal size also satisfies the next two
        // conditions. The last case is mixed: 800 x 300 on a 640 x 480 screen shows its top-left
        // 640 x 300.
        if (width == d.width && height == d.height)
            how = "as " + SizeText(d.width, d.height) + " x " + colours;
        else if (width >= d.width && height >= d.height)
            how = "as its top-left " + SizeText(d.width, d.height);
        else if (width <= d.width && height <= d.height)
            how = "in the top-left " + SizeText(width, height) + " of a " +
                  SizeText(d.width, d.height) + " screen";
        else
            how = "as its top-left " +
                  SizeText(std::min(width, d.width), std::min(height, d.height)) + " on a " +
                  SizeText(d.width, d.height) + " screen";
        // Displays are grouped by the wording itself, so two kinds share a phrase exactly when
        // their text is equal.
        bool found = false;
        for (auto& way : ways)
            if (way.first == how) way.second.push_back(d.name), found = true;
        if (!found) ways.push_back({how, {d.name}});
    }
    // Puts the last joint in place of the final comma: "A, B and C". A single name gets no joint.
    auto list = [](const std::vector<std::string>& names, const char* last_joint) {
        std::string text;
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) text += i + 1 == names.size() ? last_joint : ", ";
            text += names[i];
        }
        return text;
    };
    std::string text = "shows";
    for (size_t i = 0; i < ways.size(); ++i)
        text += (i ? "; on " : " on ") + list(ways[i].second, " and ") + " " + ways[i].first;
    if (!refusing.empty()) text += "; not on " + list(refusing, " or ");
    return text;
}

}  // namespace convert
