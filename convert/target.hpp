// The displays a picture can be made for: their screens, pixel shapes and colours, the choice
// of one for a source, and what each display kind will show of a finished picture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "contract/displays.hpp"
#include "convert/geometry.hpp"
#include "convert/image.hpp"

namespace convert {

// The colours a target shows: black and white (a set bit lit, whatever the palette says), 16 of
// the EGA's 64, or any colours through the VGA's 6-bit DAC.
using PaletteKind = picture::PaletteKind;

struct Target {
    const char* name;
    picture::DisplayCode display;  // the display whose graphics mode shows it
    int bits;                      // stored bits per pixel, and 2^bits colours
    int width;                     // the screen of that mode
    int height;
    // A pixel's height over its width on a 4:3 monitor.
    float pixel_aspect;
    PaletteKind palette;
};

// A target from its display's mode for pictures of that depth, as the viewer enters it.
constexpr Target TargetOn(const char* name, picture::DisplayCode display, int bits) {
    const int16_t depth = static_cast<int16_t>(bits);
    const picture::ModeRow& mode = *picture::ModeFor(*picture::FindDisplayRow(display), depth);
    const picture::ScreenGeometry& screen = mode.geometry;
    return {name,
            display,
            bits,
            screen.width,
            screen.height,
            3.0f * static_cast<float>(screen.width) / (4.0f * static_cast<float>(screen.height)),
            picture::ColoursOf(display, mode, depth)};
}

// The super VGA target is the VESA display's mode, which every chip's banked mode matches.
inline constexpr Target TARGETS[] = {
    TargetOn("cga", picture::DISPLAY_CGA, 1), TargetOn("hercules", picture::DISPLAY_HERCULES, 1),
    TargetOn("ega", picture::DISPLAY_EGA, 4), TargetOn("vga16", picture::DISPLAY_VGA, 4),
    TargetOn("vga", picture::DISPLAY_VGA, 8), TargetOn("svga", picture::DISPLAY_VESA, 8),
};

// How the target's screen is named to the user: "EGA 640 x 350, 16 of 64 colours", and its
// colours alone: "16 of 64 colours".
std::string ModeName(const Target& target);
std::string ColoursText(const Target& target);

// "640 x 480".
std::string SizeText(int width, int height);
// The bit planes that hold this many colours: 1 to 4.
int PlanesFor(size_t colours);

// The target of that name, or nullptr.
const Target* FindTarget(std::string_view name);

// The colours a source holds, as far as a palette could take them all.
struct ColourSurvey {
    std::vector<Srgb8> colours;  // of the opaque pixels, in order of appearance, when not many
    bool many = false;           // more than 256, or partly transparent pixels that blend
    bool transparent = false;    // fully transparent pixels, which show the background
    bool grey = true;            // every opaque pixel grey

    bool Holds(Srgb8 colour) const;
    // Only black, white, or one of them.
    bool BlackAndWhite() const;
};
inline constexpr size_t MOST_SURVEYED = 256;
ColourSurvey SurveyColours(const SourceImage& source);

// The colours a picture must show: the source's, and the background's where the canvas shows
// it, in margins or through transparency. Empty when there are many.
std::vector<Srgb8> ColoursToShow(const ColourSurvey& survey, Srgb8 background, bool margins);

// How auto scales a source onto a canvas: nearest neighbour when the source shows at least
// twice its size and has few colours or hard edges (pixel art, diagrams, icons), else smooth.
// A given scale is kept. The reason is empty unless auto took nearest.
struct ScaleChoice {
    Scale scale = Scale::SMOOTH;
    std::string reason;
};
inline constexpr size_t FEW_COLOURS = 16;
ScaleChoice ChooseScale(const SourceImage& source, const ColourSurvey& survey, int canvas_width,
                        int canvas_height, float pixel_aspect, Fit fit, Scale scale);

// Whether neighbouring pixels are either equal or clearly apart, as in pixel art, rather than
// stepping by small amounts, as in photos and smooth gradients.
bool HasHardEdges(const SourceImage& source);

// What auto picks for a source, and why, in words for the user.
struct TargetChoice {
    const Target* target = nullptr;
    int bits = 0;  // for a planar target, fewer bits when the source has few colours
    std::string reason;
};
// bits is the user's --bits, or 0. A source of a target screen's size, in colours that target
// shows, is that target's; every other choice is shown whole on every display of the class the
// reason names (VGA for vga16 and vga).
// How the picture will be laid out: its size (0: the target's screen), fit and scale.
struct PictureRequest {
    int width = 0, height = 0;
    Fit fit = Fit::CONTAIN;
    Scale scale = Scale::AUTO;
};
TargetChoice ChooseTarget(const SourceImage& source, Srgb8 background, int bits,
                          const PictureRequest& request = {});

// Which display kinds show a picture of this size and depth, and how, by the viewer's rules:
// "shows on VGA and every super VGA as 640 x 480 x 16; on EGA as its top-left 640 x 350; not on
// CGA or Hercules".
std::string WhereItShows(int width, int height, int bits);

}  // namespace convert
