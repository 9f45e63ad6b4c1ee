// Fuzz target: the viewer on the simulated PC, on any display kind, VESA BIOS, command tail,
// header fields, palette and rows. A run must end through DOS, within the simulated time and
// event limits, having written nothing but the video memory of the mode in force and read
// nothing past the first megabyte (the machine's strict program memory stops it otherwise).
//
// Input: display kind, flags (VESA BIOS, its faults, the Trident's version, fades), granularity,
// window size, bytes per scan line (2), Y resolution (2), tail length, the tail, the header area
// from image offset 3, then the palette and the rows.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "contract/load_image.hpp"
#include "format/executable.hpp"
#include "pcsim/config.hpp"
#include "pcsim/loader.hpp"
#include "platform/host/run.hpp"
#include "viewer_stub_image.hpp"

namespace {

constexpr size_t CONFIG_BYTES = 9;
constexpr size_t DISPLAY_KINDS = static_cast<size_t>(pcsim::DisplayKind::TSENG_ET3000) + 1;
constexpr size_t MAX_TAIL = 126;  // what DOS's command line leaves
constexpr size_t HEADER_BYTES = picture::PALETTE_OFFSET - picture::HEADER_OFFSET;
// The longest wait a tail can ask for, faded in and out, with room to spare; and far more port
// accesses and calls than any picture needs, with each run's record kept small.
constexpr uint64_t TIME_LIMIT_NS = 120'000'000'000;
constexpr size_t EVENT_LIMIT = 1'000'000;
constexpr uint16_t MAX_SCAN_LINE_BYTES = 4096;
constexpr uint16_t MAX_Y_RESOLUTION = 1024;

// This build's stub with a 1 x 1 picture's header, without its one row byte: made once.
const std::vector<uint8_t>& StubFile() {
    static const std::vector<uint8_t> file = [] {
        format::PictureDescription pic;
        pic.width = pic.height = pic.bytes_per_row = 1;
        pic.bits_per_pixel = 8;
        std::vector<uint8_t> built = format::BuildPictureExecutable(
            std::span(viewer_stub_image, viewer_stub_image_size), pic, std::vector<uint8_t>{0});
        built.pop_back();
        return built;
    }();
    return file;
}

// A picture executable of this build's stub whose header area, palette and rows are `rest`.
std::vector<uint8_t> FileWith(std::span<const uint8_t> rest) {
    std::vector<uint8_t> file = StubFile();
    const size_t area = std::min(rest.size(), HEADER_BYTES + picture::PALETTE_SIZE);
    std::memcpy(file.data() + format::MZ_HEADER_SIZE + picture::HEADER_OFFSET, rest.data(), area);
    file.insert(file.end(), rest.begin() + static_cast<ptrdiff_t>(area), rest.end());
    const size_t last_page = file.size() % 512;
    const size_t pages = (file.size() + 511) / 512;
    file[2] = static_cast<uint8_t>(last_page);
    file[3] = static_cast<uint8_t>(last_page >> 8);
    file[4] = static_cast<uint8_t>(pages);
    file[5] = static_cast<uint8_t>(pages >> 8);
    return file;
}

uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < CONFIG_BYTES) return 0;
    pcsim::MachineConfig config;
    config.display = static_cast<pcsim::DisplayKind>(data[0] % DISPLAY_KINDS);
    const uint8_t flags = data[1];
    if ((flags & 0x01) && config.display >= pcsim::DisplayKind::VGA) {
        pcsim::VesaConfig vesa;
        vesa.mode_list_end = !(flags & 0x02);
        vesa.window_function = !(flags & 0x04);
        if (flags & 0x08) vesa.modes = {0x100};
        if (flags & 0x10) vesa.status = 0x014F;
        vesa.granularity_kb = data[2];
        vesa.window_size_kb = data[3];
        // The card's memory holds what its mode information describes: keep it to a few MB.
        vesa.bytes_per_scan_line = Word(data + 4) % MAX_SCAN_LINE_BYTES;
        vesa.y_resolution = Word(data + 6) % MAX_Y_RESOLUTION;
        config.vesa = vesa;
    }
    config.trident_version = (flags & 0x20) ? 0x02 : 0x03;
    config.keys = {{0x0D, 0x1C, 0}};
    config.time_limit_ns = TIME_LIMIT_NS;
    config.event_limit = EVENT_LIMIT;
    config.strict_program_memory = true;
    config.record_events = false;  // only the end of the run is looked at
    const size_t tail_length = std::min<size_t>(data[8] % (MAX_TAIL + 1), size - CONFIG_BYTES);
    std::string tail(reinterpret_cast<const char*>(data + CONFIG_BYTES), tail_length);
    // Fades, which program the whole palette 128 times, are the costliest part of a run by far:
    // they run when flag 0x40 asks for them.
    if (!(flags & 0x40))
        for (size_t at = 0; at + 3 <= tail.size(); ++at)
            if ((tail[at] & 0xDF) == 'F' && (tail[at + 1] & 0xDF) == 'A' &&
                (tail[at + 2] & 0xDF) == 'D')
                tail[at] = 'X';
    const std::vector<uint8_t> file =
        FileWith(std::span(data + CONFIG_BYTES + tail_length, size - CONFIG_BYTES - tail_length));

    std::optional<host::ViewerRun> run;
    try {
        run.emplace(config, file, tail);
    } catch (const pcsim::LoadError&) {
        return 0;  // DOS would not load it
    } catch (const host::RunError&) {
        return 0;
    }
    const host::RunResult& result = run->Run();
    if (!result.stuck.empty()) {
        std::fprintf(stderr, "viewer run did not end: %s\n", result.stuck.c_str());
        std::abort();
    }
    return 0;
}
