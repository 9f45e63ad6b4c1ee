// picexe make's "shows on ..." line against the viewer: each picture made, then run on every
// simulated display kind, must show where the line says, on the screen it names, and nowhere
// else.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "convert/png.hpp"
#include "picexe_process.hpp"

namespace {

namespace fs = std::filesystem;

using testing_support::RunPicexe;

// The simulated display kinds each name of the line stands for; the ET3000 is a VGA whose chip
// the viewer does not drive. The MDA, which has no graphics, is named by no line.
const std::map<std::string, std::vector<std::string>> KINDS = {
    {"VGA", {"vga", "et3000"}},
    {"a plain VGA", {"vga", "et3000"}},
    {"every super VGA", {"vesa", "paradise", "ati", "trident", "tseng", "oak"}},
    {"EGA", {"ega"}},
    {"CGA", {"cga"}},
    {"Hercules", {"hercules"}},
};

struct Expected {
    bool shows = false;
    int screen_width = 0, screen_height = 0;  // when it shows
};

// "shows on A and B as ...; on C in the top-left W x H of a SW x SH screen; not on D or E",
// as what each simulated display kind should show.
std::map<std::string, Expected> Parse(const std::string& line) {
    std::map<std::string, Expected> expected;
    const std::regex part_form("^(shows on|on|not on) (.*)$");
    const std::regex way_form("^(.*?) ((as|in) .*)$");
    const std::regex size_form("(\\d+) x (\\d+)");
    size_t from = 0;
    while (from <= line.size()) {
        size_t end = line.find("; ", from);
        if (end == std::string::npos) end = line.size();
        const std::string part = line.substr(from, end - from);
        from = end + 2;
        std::smatch m;
        EXPECT_TRUE(std::regex_match(part, m, part_form)) << part;
        const bool shows = m[1] != "not on";
        std::string names = m[2], way;
        Expected e{shows};
        if (shows) {
            std::smatch w;
            const std::string rest = names;
            EXPECT_TRUE(std::regex_match(rest, w, way_form)) << part;
            names = w[1];
            way = w[2];
            // The screen is the last size named when the way names one, else the first.
            std::vector<std::pair<int, int>> sizes;
            for (auto it = std::sregex_iterator(way.begin(), way.end(), size_form);
                 it != std::sregex_iterator(); ++it)
                sizes.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
            EXPECT_FALSE(sizes.empty()) << part;
            if (sizes.empty()) continue;
            const auto screen = way.find(" screen") != std::string::npos ? sizes.back() : sizes[0];
            e.screen_width = screen.first;
            e.screen_height = screen.second;
        }
        // Names joined by ", " and a last " and " or " or ".
        std::string joined = std::regex_replace(names, std::regex(" (and|or) "), ", ");
        for (size_t at = 0; at <= joined.size();) {
            size_t comma = joined.find(", ", at);
            if (comma == std::string::npos) comma = joined.size();
            const std::string name = joined.substr(at, comma - at);
            at = comma + 2;
            const auto kinds = KINDS.find(name);
            EXPECT_NE(kinds, KINDS.end()) << "no display kind is called " << name;
            if (kinds == KINDS.end()) continue;
            for (const std::string& kind : kinds->second) {
                EXPECT_FALSE(expected.count(kind)) << kind << " is named twice: " << line;
                expected[kind] = e;
            }
        }
    }
    return expected;
}

// The distinct colours within a rectangle of the screen.
size_t ColoursIn(const std::vector<uint8_t>& rgb, int width, int left, int top, int right,
                 int bottom) {
    std::set<uint32_t> colours;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            colours.insert(uint32_t{p[0]} << 16 | p[1] << 8 | p[2]);
        }
    return colours.size();
}

TEST(PicexeShowsOn, EachDisplayKindShowsThePictureAsMakeSaid) {
    const fs::path dir =
        fs::temp_directory_path() / ("picexe_shows_on_" + std::to_string(getpid()));
    fs::create_directories(dir);
    struct Case {
        int width, height, bits;
    } cases[] = {
        {640, 480, 8},  // the super VGAs' own screen; a plain VGA shows a corner
        {400, 300, 8},  // large enough to ask for a super VGA, yet smaller than its screen
        {320, 200, 8},  // the VGA's 256-colour screen, everywhere it shows
        {800, 600, 8},  // larger than every screen
        {640, 480, 4},  // planes: the VGA's 16-colour screen, the EGA's in part
        {640, 350, 3},  // the EGA's screen
        {720, 348, 1},  // the Hercules screen; the others cut it
        {640, 200, 1},  // the CGA's
        {100, 80, 2},   // small, in the top-left of every screen that takes it
    };
    for (const Case& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size + " at " + std::to_string(c.bits) + " bits per pixel");
        const fs::path exe =
            dir / ("P" + std::to_string(c.width) + "_" + std::to_string(c.bits) + ".EXE");
        const testing_support::PicexeOutcome made =
            RunPicexe({"make", "--test-card", "--size", size, "--bits", std::to_string(c.bits),
                       "-o", exe.string()});
        ASSERT_EQ(made.code, 0) << made.out;
        const size_t at = made.out.find("\n  shows ") + 3;
        ASSERT_NE(at, std::string::npos + 3) << made.out;
        const std::string line = made.out.substr(at, made.out.find('\n', at) - at);
        SCOPED_TRACE(line);
        const std::map<std::string, Expected> expected = Parse(line);
        for (const auto& [kind, e] : expected) {
            SCOPED_TRACE(kind);
            const fs::path png = dir / (exe.stem().string() + "_" + kind + ".png");
            const testing_support::PicexeOutcome run =
                RunPicexe({"run", exe.string(), "--display", kind, "-o", png.string()});
            ASSERT_EQ(run.code, 0) << run.out;
            int width = 0, height = 0;
            const std::vector<uint8_t> rgb = convert::ReadRgbPng(png, width, height);
            if (!e.shows) {
                // Refused, or a screen without the picture: the one colour of a blank screen.
                if (run.out.find("Inappropriate video card.") == std::string::npos) {
                    EXPECT_EQ(ColoursIn(rgb, width, 0, 0, width, height), 1u)
                        << "the picture shows: " << run.out;
                }
                continue;
            }
            EXPECT_EQ(run.out.find("Inappropriate video card."), std::string::npos);
            ASSERT_EQ(width, e.screen_width);
            ASSERT_EQ(height, e.screen_height);
            // The picture fills its top-left part of the screen, and nothing is drawn beside it.
            const int right = std::min(width, c.width), bottom = std::min(height, c.height);
            EXPECT_GT(ColoursIn(rgb, width, 0, 0, right, bottom), 1u) << "no picture";
            if (right < width) {
                EXPECT_EQ(ColoursIn(rgb, width, right, 0, width, height), 1u);
            }
            if (bottom < height) {
                EXPECT_EQ(ColoursIn(rgb, width, 0, bottom, width, height), 1u);
            }
        }
        std::set<std::string> named;
        for (const auto& [kind, e] : expected) named.insert(kind);
        for (const char* kind : {"cga", "hercules", "ega", "vga", "et3000", "vesa", "paradise",
                                 "ati", "trident", "tseng", "oak"})
            EXPECT_TRUE(named.count(kind)) << kind << " is not in the line";
    }
    fs::remove_all(dir);
}

}  // namespace
