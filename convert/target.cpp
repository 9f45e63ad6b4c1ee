// Target displays: the automatic choice and the description of where a picture shows.
#include "convert/target.hpp"

#include <set>

namespace convert {

namespace {

// What the source holds: at most LOTS distinct colours counted, whether all are grey.
constexpr size_t LOTS = 257;

struct SourceColours {
    std::set<uint32_t> colours;  // up to LOTS of them
    bool grey = true;
};

SourceColours Survey(const SourceImage& source, Srgb8 background) {
    SourceColours survey;
    auto add = [&survey](uint8_t r, uint8_t g, uint8_t b) {
        if (r != g || g != b) survey.grey = false;
        if (survey.colours.size() < LOTS) survey.colours.insert(uint32_t{r} << 16 | g << 8 | b);
    };
    bool transparent = false;
    for (size_t i = 0; i < source.Pixels(); ++i) {
        const uint8_t* p = &source.rgba[i * 4];
        if (p[3] == 0xFF)
            add(p[0], p[1], p[2]);
        else
            transparent = true;
        if (!survey.grey && survey.colours.size() >= LOTS) break;
    }
    // Partly transparent pixels mix with the background: count the mixes as many colours.
    if (transparent) {
        add(background.r, background.g, background.b);
        survey.colours.insert(0x1000000);
        for (size_t i = 0; survey.colours.size() < LOTS; ++i) survey.colours.insert(0x2000000 + i);
    }
    return survey;
}

int BitsFor(size_t colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 8 ? 3 : 4; }

std::string Size(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

const Target* FindTarget(std::string_view name) {
    for (const Target& t : TARGETS)
        if (name == t.name) return &t;
    return nullptr;
}

TargetChoice ChooseTarget(const SourceImage& source, Srgb8 background, int bits) {
    const bool large = source.width > 400 || source.height > 300;
    const std::string size = Size(source.width, source.height);
    if (bits == 1) return {FindTarget("vga16"), 1, "--bits 1: black and white at 640 x 480"};
    if (bits >= 2 && bits <= 4)
        return {FindTarget("vga16"), bits,
                "--bits " + std::to_string(bits) + ": planes at 640 x 480, which every VGA shows"};
    if (bits == 8)
        return large ? TargetChoice{FindTarget("svga"), 8, "--bits 8 and a " + size + " source"}
                     : TargetChoice{FindTarget("vga"), 8, "--bits 8 and a " + size + " source"};

    const SourceColours survey = Survey(source, background);
    const size_t count = survey.colours.size();
    if (count <= 16) {
        const bool black_and_white =
            count <= 2 && survey.grey &&
            (count == 1 || (survey.colours.count(0) && survey.colours.count(0xFFFFFF)));
        const int needed = black_and_white ? 1 : std::max(2, BitsFor(count));
        return {FindTarget("vga16"), needed,
                "the source has " + std::to_string(count) + (count == 1 ? " colour" : " colours") +
                    ": " + std::to_string(1 << needed) +
                    " at 640 x 480, which every VGA shows in full"};
    }
    if (survey.grey)
        return {FindTarget("vga16"), 4,
                "the source is grey: 16 greys, dithered, at 640 x 480 show on every VGA in full"};
    if (large)
        return {FindTarget("svga"), 8,
                "a " + size + " photo: 256 colours at 640 x 480 on a super VGA"};
    return {FindTarget("vga"), 8,
            "a small (" + size + ") photo: 256 colours at 320 x 200, which every VGA shows"};
}

std::string WhereItShows(int width, int height, int bits) {
    struct Display {
        const char* name;
        int width, height;  // the screen the viewer uses there, 0 when it refuses the picture
    };
    const bool byte_per_pixel = bits > 4;
    const bool super_vga_size = width > 320 || height > 200;
    std::vector<Display> displays;
    if (byte_per_pixel && super_vga_size) {
        displays = {{"every super VGA", 640, 480},
                    {"a plain VGA", 320, 200},
                    {"EGA", 0, 0},
                    {"CGA", 0, 0},
                    {"Hercules", 0, 0}};
    } else if (byte_per_pixel) {
        displays = {{"VGA", 320, 200},
                    {"every super VGA", 320, 200},
                    {"EGA", 0, 0},
                    {"CGA", 0, 0},
                    {"Hercules", 0, 0}};
    } else {
        displays = {{"VGA", 640, 480},
                    {"every super VGA", 640, 480},
                    {"EGA", 640, 350},
                    {"CGA", bits == 1 ? 640 : 0, bits == 1 ? 200 : 0},
                    {"Hercules", bits == 1 ? 720 : 0, bits == 1 ? 348 : 0}};
    }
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
        if (width == d.width && height == d.height)
            how = "as " + Size(d.width, d.height) + " x " + colours;
        else if (width >= d.width && height >= d.height)
            how = "as its top-left " + Size(d.width, d.height);
        else if (width <= d.width && height <= d.height)
            how = "in the top-left " + Size(width, height) + " of a " + Size(d.width, d.height) +
                  " screen";
        else
            how = "as its top-left " + Size(std::min(width, d.width), std::min(height, d.height)) +
                  " on a " + Size(d.width, d.height) + " screen";
        bool found = false;
        for (auto& way : ways)
            if (way.first == how) way.second.push_back(d.name), found = true;
        if (!found) ways.push_back({how, {d.name}});
    }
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
