// The host run: the viewer's end from the file, the screen captures, and runs that share nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "convert/test_card.hpp"
#include "expected_screen.hpp"
#include "platform/host/run.hpp"
#include "sim_support.hpp"

namespace {

using host::CaptureMoment;
using host::ViewerRun;
using testing_support::ExpectedScreen;
using testing_support::SameScreen;
using testing_support::ScreenMode;

std::vector<uint8_t> Fixture(const char* name) {
    std::ifstream in(std::filesystem::path(FIXTURES_DIR) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A test card picture built around the given viewer stub.
std::vector<uint8_t> Card(std::span<const uint8_t> stub, int width, int height, int bits,
                          int compression) {
    const convert::IndexedPicture card = convert::MakeTestCard(width, height, bits);
    format::PictureDescription pic = testing_support::Described(width, height, bits, compression);
    pic.palette = card.palette;
    return format::BuildPictureExecutable(stub, pic, format::EncodeRows(pic, card.indices));
}

// The built-in stub with zero bytes after it: another viewer, whose rows begin later.
std::vector<uint8_t> LongerStub(size_t extra) {
    std::vector<uint8_t> stub(testing_support::Stub().begin(), testing_support::Stub().end());
    stub.resize(stub.size() + extra, 0);
    return stub;
}

// Files whose viewer is not the built-in one: the rows lie where that viewer's end puts them,
// and the simulated PC must find them there, as DOS does.
TEST(HostRun, FileOfAnotherViewerShowsItsPicture) {
    const std::vector<uint8_t> longer = LongerStub(160);
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        const char* tail;
        ScreenMode mode;
    } cases[] = {
        {"fixture made by an older, larger stub", Fixture("other_stub.exe"), "/VGA",
         ScreenMode::VGA_13},
        {"8 bits, run-length coded", Card(longer, 64, 40, 8, picture::COMPRESSION_RLE), "/VGA",
         ScreenMode::VGA_13},
        {"4 planes, raw", Card(longer, 64, 40, 4, 1), "/VGA", ScreenMode::VGA_12},
        {"monochrome, raw", Card(longer, 64, 40, 1, 1), "/CGA", ScreenMode::CGA_06},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.empty());
        const format::ParsedPicture parsed = format::ReadPictureExecutable(c.file);
        ASSERT_NE(parsed.layout.viewer_end, (testing_support::Stub().size() + 15) & ~size_t{15});
        pcsim::MachineConfig config =
            *pcsim::ConfigForDisplay(c.mode == ScreenMode::CGA_06 ? "cga" : "vga");
        const ViewerRun run = testing_support::RunOnSim(c.file, config, c.tail);
        EXPECT_EQ(run.ViewerEnd(), parsed.layout.viewer_end);
        ASSERT_TRUE(testing_support::ScreenAtWait(run)) << run.Result().stuck;
        EXPECT_TRUE(SameScreen(*testing_support::ScreenAtWait(run),
                               ExpectedScreen(parsed.pic, parsed.rows, c.mode)));
    }
}

TEST(HostRun, RefusesAStackSegmentThatLeavesTheRowsNoRoom) {
    std::vector<uint8_t> file = testing_support::BlankPicture(16, 4, 8);
    file[0x0E] = 0xF0;  // 0x0FF0: the viewer would end at 0xFF00, its stack past 0xFFFF
    file[0x0F] = 0x0F;
    EXPECT_THROW(ViewerRun(pcsim::MachineConfig{}, file), host::RunError);
}

// The picture is up from the end of the drawing until the key at two seconds: a capture at
// one second shows it, as does the one at the key read; one after the run's end is not taken.
TEST(HostRun, CapturesAtTheFirstKeyReadAndAtAGivenTime) {
    const std::vector<uint8_t> file = Card(testing_support::Stub(), 64, 40, 8, 1);
    pcsim::MachineConfig config;
    config.keys = {{' ', 0x39, 2'000'000'000}};
    ViewerRun run(config, file, "/VGA");
    run.CaptureScreen({CaptureMoment::SIMULATED_TIME, 1'000'000'000});
    run.CaptureScreen({CaptureMoment::FIRST_WAIT});
    run.CaptureScreen({CaptureMoment::SIMULATED_TIME, 60'000'000'000});
    run.Run();
    EXPECT_EQ(testing_support::Status(run), ' ');

    const pcsim::Image expected = ExpectedScreen(file, ScreenMode::VGA_13);
    ASSERT_EQ(run.Captures().size(), 2u);
    EXPECT_EQ(run.Captures()[0].request.moment, CaptureMoment::FIRST_WAIT);
    EXPECT_LT(run.Captures()[0].taken_ns, 1'000'000'000u);
    EXPECT_TRUE(SameScreen(run.Captures()[0].screen, expected));
    EXPECT_EQ(run.Captures()[1].request.moment, CaptureMoment::SIMULATED_TIME);
    EXPECT_GE(run.Captures()[1].taken_ns, 2'000'000'000u) << "the first call after the second";
    EXPECT_TRUE(SameScreen(run.Captures()[1].screen, expected));
    EXPECT_EQ(run.Machine().GetAdapter().Mode(), 0x03) << "and the run ended in text mode";
}

// Each run owns its state: a finished run keeps what its viewer left, whatever runs after it,
// and runs on two threads at once draw as they do alone.
TEST(HostRun, RunsShareNothing) {
    const std::vector<uint8_t> mono = Card(testing_support::Stub(), 64, 40, 1, 1);
    const std::vector<uint8_t> planar = Card(testing_support::Stub(), 64, 40, 4, 1);
    const ViewerRun cga =
        testing_support::RunOnSim(mono, testing_support::Display(pcsim::DisplayKind::CGA), "/CGA");
    const ViewerRun vga = testing_support::RunOnSim(planar, pcsim::MachineConfig{}, "/VGA");
    EXPECT_EQ(cga.State().display_code, DISPLAY_CGA);
    EXPECT_EQ(vga.State().display_code, DISPLAY_VGA);
    EXPECT_THROW(Viewer(), std::logic_error) << "no run is current outside a run";

    std::optional<ViewerRun> on_thread[2];
    std::thread first([&] {
        on_thread[0].emplace(testing_support::RunOnSim(
            mono, testing_support::Display(pcsim::DisplayKind::CGA), "/CGA"));
    });
    std::thread second([&] {
        on_thread[1].emplace(testing_support::RunOnSim(planar, pcsim::MachineConfig{}, "/VGA"));
    });
    first.join();
    second.join();
    ASSERT_TRUE(testing_support::ScreenAtWait(*on_thread[0]));
    ASSERT_TRUE(testing_support::ScreenAtWait(*on_thread[1]));
    EXPECT_TRUE(SameScreen(*testing_support::ScreenAtWait(*on_thread[0]),
                           ExpectedScreen(mono, ScreenMode::CGA_06)));
    EXPECT_TRUE(SameScreen(*testing_support::ScreenAtWait(*on_thread[1]),
                           ExpectedScreen(planar, ScreenMode::VGA_12)));
}

}  // namespace
