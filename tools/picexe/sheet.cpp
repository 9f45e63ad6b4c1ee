// picexe sheet: one picture as every display kind of the simulated PC shows it, side by side.
#include <stb_easy_font.h>

#include <iostream>

#include "commands.hpp"
#include "contract/displays.hpp"
#include "convert/png.hpp"
#include "files.hpp"
#include "pcsim/config.hpp"
#include "pcsim/loader.hpp"
#include "screens.hpp"
#include "picture_file.hpp"
#include "platform/host/run.hpp"
#include "stub.hpp"

namespace picexe {

namespace {

// Each screen is drawn as a 4:3 monitor shows it, whatever its own resolution.
constexpr int TILE_WIDTH = 320;
constexpr int TILE_HEIGHT = 240;
constexpr int LABEL_HEIGHT = 24;
constexpr int GAP = 8;
constexpr int COLUMNS = 4;  // two displays a row: each detected, then forced
constexpr pcsim::Rgb PAPER{0x30, 0x30, 0x30};
constexpr pcsim::Rgb INK{0xE0, 0xE0, 0xE0};
constexpr pcsim::Rgb NO_PICTURE{0x18, 0x18, 0x18};

// The simulated display kinds, each as the display it is (the MDA, which has no graphics, as
// none); the displays' rows give the name and the switch that forces it.
struct DisplayKind {
    // Handed to RunOn as its display, so it must be a name that pcsim::ConfigForDisplay knows.
    const char* simulated;
    picture::DisplayCode display;
};
// This order is the order of the tiles. A kind with a switch fills two tiles and the MDA only one,
// so the MDA stands last: placed earlier, it would shift each later pair by one column and split
// some pairs over two rows.
constexpr DisplayKind DISPLAYS[] = {
    {"cga", picture::DISPLAY_CGA},     {"hercules", picture::DISPLAY_HERCULES},
    {"ega", picture::DISPLAY_EGA},     {"vga", picture::DISPLAY_VGA},
    {"vesa", picture::DISPLAY_VESA},   {"paradise", picture::DISPLAY_PARADISE},
    {"ati", picture::DISPLAY_ATI},     {"trident", picture::DISPLAY_TRIDENT},
    {"tseng", picture::DISPLAY_TSENG}, {"oak", picture::DISPLAY_OAK},
    {"mda", picture::DISPLAY_NONE},
};

}  // namespace

std::vector<SheetDisplay> SheetDisplays() {
    std::vector<SheetDisplay> displays;
    for (const DisplayKind& d : DISPLAYS) {
        // A null row means the display has no entry in the displays' table. It then gets the label
        // "MDA" and an empty switch, which makes Sheet leave out the forced tile. The switch is
        // copied by the size of its field, without looking for a terminator.
        const picture::Display* row = picture::FindDisplayRow(d.display);
        displays.push_back({d.simulated, row ? picture::NameOf(d.display) : "MDA",
                            row ? std::string(row->switch_name, sizeof row->switch_name) : ""});
    }
    return displays;
}

// The one use of the simulated PC's run interface: the screen a display shows.
Shown RunOn(std::span<const uint8_t> file, const std::string& display, const std::string& tail,
            const std::string& name, bool like_dosbox) {
    // The result is dereferenced without a test, so display must be a known name. Sheet takes its
    // names from SheetDisplays(), and the studio's server compares a request's name with that list
    // before it calls.
    pcsim::MachineConfig config = *pcsim::ConfigForDisplay(display);
    config.strict_program_memory = true;  // as run: a write real hardware would punish ends it
    config.a000_always_decoded = like_dosbox;
    // An optional, so that the viewer can be built inside the try and still be used after it. Only
    // errors from building it become ToolError here; what Run() throws passes through unchanged.
    std::optional<host::ViewerRun> run;
    try {
        run.emplace(config, file, tail);
    } catch (const pcsim::LoadError& e) {
        throw ToolError(name + ": " + e.what());
    } catch (const host::RunError& e) {
        throw ToolError(name + ": " + e.what());
    }
    // The capture has to be asked for before Run(), which carries the viewer through that moment.
    run->CaptureScreen({host::CaptureMoment::FIRST_WAIT});
    const host::RunResult& result = run->Run();
    Shown shown;
    // Null when no screen was captured at the first wait; shown.screen then stays empty, which is
    // how callers tell that there is no picture.
    if (const pcsim::Image* screen = run->Screen(host::CaptureMoment::FIRST_WAIT))
        shown.screen = *screen;
    // Without a line end find_first_of gives npos and substr takes the whole output; "A\r\nB"
    // gives "A", and empty output gives an empty string.
    shown.said = result.output.substr(0, result.output.find_first_of("\r\n"));
    // Without an exit status the run got stuck, and the reason replaces whatever the viewer wrote.
    // A screen captured before that is kept.
    if (!result.exit_status) shown.said = "could not go on: " + result.stuck;
    return shown;
}

namespace {

// Clips at the right and bottom edges of the sheet, not at those of a tile, so long text can run
// past its tile. Left and top are not clipped and must not be negative.
void Fill(pcsim::Image& sheet, int left, int top, int width, int height, pcsim::Rgb colour) {
    for (int y = top; y < top + height && y < sheet.height; ++y)
        for (int x = left; x < left + width && x < sheet.width; ++x) sheet.At(x, y) = colour;
}

// Text in stb_easy_font's segment font, which builds each character from rectangles.
void Print(pcsim::Image& sheet, int left, int top, const std::string& text) {
    // stb_easy_font_print takes a writable, null-terminated char pointer, hence the copy.
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    // The layout stb_easy_font writes for each vertex: three floats and four colour bytes, 16
    // bytes in all. Changing it would misread the buffer.
    struct Vertex {
        float x, y, z;
        unsigned char colour[4];
    };
    // Room for 64 vertices, or 16 rectangles, per character, counting the terminator.
    std::vector<Vertex> quads(line.size() * 64);
    const int count = stb_easy_font_print(0, 0, line.data(), nullptr, quads.data(),
                                          static_cast<int>(quads.size() * sizeof(Vertex)));
    for (int q = 0; q < count; ++q) {
        // Four vertices make one rectangle; the first is its top left corner and the third its
        // bottom right.
        const Vertex* v = &quads[static_cast<size_t>(q) * 4];
        const int x0 = static_cast<int>(v[0].x), y0 = static_cast<int>(v[0].y);
        const int x1 = static_cast<int>(v[2].x), y1 = static_cast<int>(v[2].y);
        Fill(sheet, left + x0, top + y0, x1 - x0, y1 - y0, INK);
    }
}

// The screen scaled to the tile, each tile pixel taking the screen pixel at its middle.
void Draw(pcsim::Image& sheet, int left, int top, const pcsim::Image& screen) {
    // Doubling keeps the middle of a pixel in whole numbers. For a screen 720 wide, x = 0 takes
    // column 720 / 640 = 1 and x = 319 takes 639 * 720 / 640 = 718, so the index stays below the
    // width.
    for (int y = 0; y < TILE_HEIGHT; ++y)
        for (int x = 0; x < TILE_WIDTH; ++x)
            sheet.At(left + x, top + y) =
                screen.At((2 * x + 1) * screen.width / (2 * TILE_WIDTH),
                          (2 * y + 1) * screen.height / (2 * TILE_HEIGHT));
}

void Sheet(const std::string& file_name, const std::string& output, bool unchecked, bool force) {
    // The output name is checked before the picture is read and run on each display, so a refusal
    // comes before the long work.
    if (output.empty()) throw UsageError("-o: an empty name; give the PNG to write");
    CheckNotAnInput(output, {file_name});
    CheckMayWrite(output, force);
    const std::vector<uint8_t> file = ReadPictureFile(file_name, unchecked);
    struct Tile {
        std::string label;
        Shown shown;
    };
    std::vector<Tile> tiles;
    for (const SheetDisplay& d : SheetDisplays()) {
        // An empty tail leaves the viewer to detect the display; the second tile passes the switch
        // as the tail.
        tiles.push_back({d.label + ", detected", RunOn(file, d.name, "", file_name)});
        if (!d.forced.empty())
            tiles.push_back({d.label + ", " + d.forced, RunOn(file, d.name, d.forced, file_name)});
    }
    // Rounds up, so a part-filled last row still gets its space: 21 tiles give (21 + 3) / 4 = 6
    // rows.
    const int rows = static_cast<int>((tiles.size() + COLUMNS - 1) / COLUMNS);
    pcsim::Image sheet(GAP + COLUMNS * (TILE_WIDTH + GAP),
                       GAP + rows * (LABEL_HEIGHT + TILE_HEIGHT + GAP));
    Fill(sheet, 0, 0, sheet.width, sheet.height, PAPER);
    for (size_t i = 0; i < tiles.size(); ++i) {
        // Tile 5 is in column 1 of row 1: left is 8 + 328 = 336 and top is 8 + 272 = 280.
        const int left = GAP + static_cast<int>(i % COLUMNS) * (TILE_WIDTH + GAP);
        const int top = GAP + static_cast<int>(i / COLUMNS) * (LABEL_HEIGHT + TILE_HEIGHT + GAP);
        const Shown& shown = tiles[i].shown;
        std::string label = tiles[i].label;
        if (shown.screen)
            label += ": " + std::to_string(shown.screen->width) + " x " +
                     std::to_string(shown.screen->height);
        Print(sheet, left, top + 4, label);
        if (shown.screen) {
            Draw(sheet, left, top + LABEL_HEIGHT, *shown.screen);
        } else {
            Fill(sheet, left, top + LABEL_HEIGHT, TILE_WIDTH, TILE_HEIGHT, NO_PICTURE);
            Print(sheet, left + 8, top + LABEL_HEIGHT + TILE_HEIGHT / 2,
                  shown.said.empty() ? "no picture" : shown.said);
        }
    }
    std::vector<uint8_t> rgb;
    rgb.reserve(sheet.pixels.size() * 3);
    for (const pcsim::Rgb& p : sheet.pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
    // The choice made by --force is passed again, for the runs lie between the check above and
    // this write.
    WriteWholeFile(output, convert::EncodeRgbPng(sheet.width, sheet.height, rgb),
                   force ? Existing::REPLACE : Existing::KEEP);
    std::cout << output << ": " << tiles.size() << " screens of " << file_name << "\n";
}

}  // namespace

void AddSheetCommand(CLI::App& app) {
    // The callback runs during the parse, after this function has returned, so the values are
    // shared: the lambda's copies keep alive what the options write to.
    auto file = std::make_shared<std::string>();
    auto output = std::make_shared<std::string>();
    auto unchecked = std::make_shared<bool>(false);
    auto force = std::make_shared<bool>(false);
    auto* cmd = app.add_subcommand(
        "sheet",
        "Show a picture executable on every simulated display kind, detected and forced, "
        "side by side in one PNG");
    cmd->add_option("file", *file, "Picture executable")->required();
    cmd->add_option("-o,--output", *output, "PNG to write")->required();
    AddUncheckedFlag(*cmd, *unchecked);
    cmd->add_flag("--force", *force, "Replace an existing PNG");
    cmd->callback([file, output, unchecked, force] { Sheet(*file, *output, *unchecked, *force); });
}

}  // namespace picexe
