// The displays a picture can be made for: their screens, pixel shapes and colours, the choice
// of one for a source, and what each display kind will show of a finished picture.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "convert/geometry.hpp"
#include "convert/image.hpp"

namespace convert {

enum class PaletteKind {
    MONOCHROME,  // black and white: the displays show a set bit lit, whatever the palette says
    EGA_64,      // 16 of the EGA's 64 colours
    FREE,        // any colours, through the VGA's 6-bit DAC
};

struct Target {
    const char* name;
    int width;  // the screen of its graphics mode
    int height;
    int bits;  // stored bits per pixel, and 2^bits colours
    // A pixel's height over its width on a 4:3 monitor.
    float pixel_aspect;
    PaletteKind palette;
    const char* mode;  // how the screen is named to the user
};

// Columns: name, screen, bits, pixel height / width, colours, the mode's name.
inline constexpr Target TARGETS[] = {
    {"cga", 640, 200, 1, 2.4f, PaletteKind::MONOCHROME, "CGA 640 x 200, 2 colours"},
    {"hercules", 720, 348, 1, 1.55f, PaletteKind::MONOCHROME, "Hercules 720 x 348, 2 colours"},
    {"ega", 640, 350, 4, 1.37f, PaletteKind::EGA_64, "EGA 640 x 350, 16 of 64 colours"},
    {"vga16", 640, 480, 4, 1.0f, PaletteKind::FREE, "VGA 640 x 480, 16 colours"},
    {"vga", 320, 200, 8, 1.2f, PaletteKind::FREE, "VGA 320 x 200, 256 colours"},
    {"svga", 640, 480, 8, 1.0f, PaletteKind::FREE, "super VGA 640 x 480, 256 colours"},
};

// The target of that name, or nullptr.
const Target* FindTarget(std::string_view name);

// The colours a source holds, as far as a palette could take them all.
struct ColourSurvey {
    std::vector<Srgb8> colours;  // of the opaque pixels, in order of appearance, when not many
    bool many = false;         // more than 256, or partly transparent pixels that blend
    bool transparent = false;  // fully transparent pixels, which show the background
    bool grey = true;          // every opaque pixel grey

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
