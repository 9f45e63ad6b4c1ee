// The host run's animation: from the drawn picture to the moment the viewer leaves its
// graphics mode, sampled on the simulated clock.
#include <gtest/gtest.h>

#include <algorithm>

#include "convert/test_card.hpp"
#include "expected_screen.hpp"
#include "sim_support.hpp"

namespace {

constexpr uint64_t FRAME_NS = 20'000'000;
constexpr uint64_t KEY_NS = 1'000'000'000;

struct Recorded {
    std::vector<host::Frame> frames;
    uint64_t key_ns = 0;  // when the key read returned: the end of the wait
};

Recorded Record(const std::vector<uint8_t>& file, const char* display, const char* tail,
                int status = 0x0D) {
    pcsim::MachineConfig config = *pcsim::ConfigForDisplay(display);
    config.keys = {{0x0D, 0x1C, KEY_NS}};
    host::ViewerRun run(config, file, tail);
    Recorded recorded;
    run.RecordAnimation(
        {FRAME_NS, 1000, [&](const host::Frame& f) { recorded.frames.push_back(f); }});
    run.Run();
    EXPECT_EQ(testing_support::Status(run), status);
    return recorded;
}

// The screen a plain load of the picture shows, and the same picture with every palette byte
// lowered by the fade level.
pcsim::Image Shown(const char* display, int width, int height, int bits, int level = 0) {
    convert::IndexedPicture card = convert::MakeTestCard(width, height, bits);
    format::PictureDescription pic = testing_support::Described(width, height, bits);
    for (size_t j = 0; j < pic.palette.size(); ++j)
        pic.palette[j] = static_cast<uint8_t>(std::max(0, card.palette[j] - level));
    return testing_support::ExpectedScreen(pic, format::EncodeRows(pic, card.indices),
                                           testing_support::ModeForDisplay(display, bits));
}

std::vector<uint8_t> Card(int width, int height, int bits) {
    convert::IndexedPicture card = convert::MakeTestCard(width, height, bits);
    format::PictureDescription pic = testing_support::Described(width, height, bits);
    pic.palette = card.palette;
    return format::BuildPictureExecutable(testing_support::Stub(), pic,
                                          format::EncodeRows(pic, card.indices));
}

// Without /FAD nothing changes on screen between drawing and text mode: one frame, the whole
// picture, however the display leaves its graphics mode (a Hercules card reprograms its ports
// and fills its text page before the BIOS sets mode 7).
TEST(Animation, WithoutFadesIsTheDrawnPictureAlone) {
    struct Case {
        const char* display;
        int width, height, bits;
    } cases[] = {{"vga", 320, 200, 8},
                 {"vga", 640, 480, 4},
                 {"cga", 640, 200, 1},  // after detection's memory test in text mode
                 {"hercules", 720, 348, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.display) + ", " + std::to_string(c.bits) + " bits per pixel");
        Recorded r = Record(Card(c.width, c.height, c.bits), c.display, "");
        ASSERT_EQ(r.frames.size(), 1u);
        EXPECT_TRUE(testing_support::SameScreen(r.frames[0].screen,
                                                Shown(c.display, c.width, c.height, c.bits)));
        EXPECT_GE(r.frames[0].duration_ns, KEY_NS - 100'000'000) << "it lasts the wait";
    }
}

// With /W00 the viewer leaves its graphics mode as soon as the picture is drawn, and exits with
// 0: the one frame is still the whole picture, on a Hercules card too, whose first port write
// of the text restore already changes what it shows.
TEST(Animation, WithoutAWaitIsStillTheDrawnPicture) {
    struct Case {
        const char* display;
        int width, height, bits;
    } cases[] = {{"vga", 320, 200, 8}, {"hercules", 720, 348, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display);
        Recorded r = Record(Card(c.width, c.height, c.bits), c.display, "/W00", 0);
        ASSERT_EQ(r.frames.size(), 1u);
        EXPECT_TRUE(testing_support::SameScreen(r.frames[0].screen,
                                                Shown(c.display, c.width, c.height, c.bits)));
    }
}

// A display that cannot show the picture refuses it before any mode is set: the memory tests
// of detection wrote video memory, but no picture was drawn.
TEST(Animation, RefusedPictureHasNoFrames) {
    for (const char* display : {"cga", "hercules"}) {
        pcsim::MachineConfig config = *pcsim::ConfigForDisplay(display);
        host::ViewerRun run(config, Card(64, 40, 4), "");
        size_t frames = 0;
        run.RecordAnimation({FRAME_NS, 1000, [&](const host::Frame&) { ++frames; }});
        run.Run();
        EXPECT_EQ(testing_support::Status(run), 2) << display;
        EXPECT_EQ(frames, 0u) << display;
    }
}

// With /FAD: black as drawn, up to the picture, held through the wait, down to black; frames
// start on the 20 ms grid from the drawn moment and follow each other without a gap.
TEST(Animation, WithFadesRisesHoldsAndSinks) {
    Recorded r = Record(Card(320, 200, 8), "vga", "/FAD");
    ASSERT_GE(r.frames.size(), 3u);
    const pcsim::Image black = Shown("vga", 320, 200, 8, 255);
    EXPECT_TRUE(testing_support::SameScreen(r.frames.front().screen, black)) << "drawn unseen";
    EXPECT_TRUE(testing_support::SameScreen(r.frames.back().screen, black)) << "faded out";
    const auto held = std::max_element(r.frames.begin(), r.frames.end(), [](auto& a, auto& b) {
        return a.duration_ns < b.duration_ns;
    });
    EXPECT_TRUE(testing_support::SameScreen(held->screen, Shown("vga", 320, 200, 8)));
    EXPECT_GE(held->start_ns + held->duration_ns, KEY_NS) << "held until the key";
    for (size_t i = 1; i < r.frames.size(); ++i) {
        EXPECT_EQ(r.frames[i].start_ns, r.frames[i - 1].start_ns + r.frames[i - 1].duration_ns)
            << "frame " << i;
        EXPECT_EQ((r.frames[i].start_ns - r.frames[0].start_ns) % FRAME_NS, 0u) << "frame " << i;
        EXPECT_FALSE(r.frames[i].screen == r.frames[i - 1].screen) << "equal frames fold";
    }
    // Every frame is one fade level of the picture: the subtractive rule, sampled.
    for (size_t i = 0; i < r.frames.size(); ++i) {
        bool on_the_path = false;
        for (int level = 0; level <= 255 && !on_the_path; ++level)
            on_the_path = r.frames[i].screen == Shown("vga", 320, 200, 8, level);
        EXPECT_TRUE(on_the_path) << "frame " << i;
    }
}

}  // namespace
