// Prints what drawing a 640 x 480 x 256 picture costs on the simulated PC: port writes, BIOS
// calls and bank programmings per draw, simulated and host time, and the viewer stub's size.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "convert/png.hpp"
#include "format/executable.hpp"
#include "format/rows.hpp"
#include "pcsim/config.hpp"
#include "sim_support.hpp"

namespace {

// Builds the same photo as a raw and as a run-length coded executable, runs each on two simulated
// displays and prints one table row per pairing. The work of a draw is counted from the machine's
// event record, while host time is taken with a steady clock around the whole run. Runs are
// repeated because host time varies; the fastest and the median are shown. With an odd number of
// repetitions the median is a time really measured.
constexpr int REPETITIONS = 9;
constexpr uint8_t VIDEO_BIOS = 0x10;
constexpr uint8_t KEYBOARD_BIOS = 0x16;
constexpr uint16_t VBE_SET_WINDOW = 0x4F05;
constexpr uint16_t TSENG_SEGMENT_SELECT = 0x3CD;

// At 8 bits a pixel a row takes one byte per pixel, so the width serves as bytes_per_row too. The
// description is complete before EncodeRows gets it, and the same one goes to
// BuildPictureExecutable, so the header and the coded rows agree.
std::vector<uint8_t> PictureFile(const convert::IndexedPicture& photo, int compression) {
    format::PictureDescription pic;
    pic.width = photo.width;
    pic.height = photo.height;
    pic.bits_per_pixel = 8;
    pic.bytes_per_row = photo.width;
    pic.compression = compression;
    pic.palette = photo.palette;
    pic.signature = "draw benchmark";
    return format::BuildPictureExecutable(testing_support::Stub(), pic,
                                          format::EncodeRows(pic, photo.indices));
}

// The counts overlap and must not be added up: a DAC write is also a port write, and a bank
// programming is also either a port write or a BIOS call.
struct Figures {
    size_t port_writes = 0;
    size_t dac_writes = 0;
    size_t bios_calls = 0;  // interrupt 10h and far calls into the video BIOS
    size_t bank_programmings = 0;
    double simulated_ms = 0;
};

// Counts the events from the start to the key wait: detection is skipped by the switch, so
// this is the mode set, the palette and the drawing. Simulated time counts block copies at
// 100 ns a byte but single-byte stores (the run-length path) as free.
Figures Count(const pcsim::Record& record) {
    Figures f;
    for (const pcsim::Event& e : record.Events()) {
        // The first keyboard interrupt ends the count, and its time stamp, in nanoseconds, becomes
        // the milliseconds to the wait: 250,000,000 ns gives 250.0. A run that never gets there is
        // counted to the end of its record and shows 0 ms.
        if (e.kind == pcsim::EventKind::INTERRUPT && e.port == KEYBOARD_BIOS) {
            f.simulated_ms = static_cast<double>(e.time_ns) / 1e6;
            break;
        }
        // A word write is a single event, so it adds one here, not two.
        const bool out =
            e.kind == pcsim::EventKind::PORT_OUT || e.kind == pcsim::EventKind::PORT_OUT_WORD;
        if (out) ++f.port_writes;
        if (out && (e.port == 0x3C6 || e.port == 0x3C8 || e.port == 0x3C9)) ++f.dac_writes;
        if ((e.kind == pcsim::EventKind::INTERRUPT && e.port == VIDEO_BIOS) ||
            e.kind == pcsim::EventKind::FAR_CALL)
            ++f.bios_calls;
        // Bank switches come in three forms: a far call, interrupt 10h with the whole of AX equal
        // to 4F05h on entry, or a byte write to the segment select port. The first two have
        // already been counted as BIOS calls above, the third as a port write.
        if (e.kind == pcsim::EventKind::FAR_CALL ||
            (e.kind == pcsim::EventKind::INTERRUPT && e.port == VIDEO_BIOS &&
             e.in.ax == VBE_SET_WINDOW) ||
            (e.kind == pcsim::EventKind::PORT_OUT && e.port == TSENG_SEGMENT_SELECT))
            ++f.bank_programmings;
    }
    return f;
}

// The display must be a name ConfigForDisplay knows, since its result is dereferenced unchecked.
// Every repetition gets a configuration of its own, made inside the timed stretch.
void Measure(const char* display, const char* tail, const char* coding,
             const std::vector<uint8_t>& file) {
    std::vector<double> host_ms;
    Figures figures;
    std::string problem;
    for (int i = 0; i < REPETITIONS; ++i) {
        const auto start = std::chrono::steady_clock::now();
        host::ViewerRun run =
            testing_support::RunOnSim(file, *pcsim::ConfigForDisplay(display), tail);
        // The clock is read before the record is scanned, so counting does not add to the host
        // time.
        host_ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
        // Each repetition overwrites the figures, so the row shows those of the last one; only
        // host times are gathered over all of them.
        figures = Count(run.Machine().GetRecord());
        // A run without an exit status did not terminate through DOS. The row is still printed,
        // with the reason at its end.
        if (!run.Result().exit_status) problem = " (stuck: " + run.Result().stuck + ")";
    }
    // Sorting puts the fastest time first and the median in the middle: of nine times, index 4 is
    // the fifth.
    std::sort(host_ms.begin(), host_ms.end());
    std::printf("%-6s %-4s %7zu bytes %8zu %8zu %6zu %6zu %10.1f %9.2f %9.2f%s\n", display, coding,
                file.size(), figures.port_writes, figures.dac_writes, figures.bios_calls,
                figures.bank_programmings, figures.simulated_ms, host_ms.front(),
                host_ms[host_ms.size() / 2], problem.c_str());
}

}  // namespace

int main() {
    const convert::IndexedPicture photo = convert::ReadIndexedPng(FIXTURES_DIR "/photo_256.png");
    std::printf("viewer stub: %zu bytes\n", viewer_stub_image_size);
    std::printf(
        "picture: %s, %d x %d x 8; %d runs each; host time is the whole run on the simulated "
        "PC\n\n",
        "photo_256.png", photo.width, photo.height, REPETITIONS);
    // The column widths repeat those of the rows in Measure; the 13 for the file is seven digits
    // plus " bytes".
    std::printf("%-6s %-4s %13s %8s %8s %6s %6s %10s %9s %9s\n", "", "", "file", "port", "of them",
                "video", "bank", "simulated", "host ms", "host ms");
    std::printf("%-6s %-4s %13s %8s %8s %6s %6s %10s %9s %9s\n", "", "", "", "writes", "DAC",
                "BIOS", "progs", "ms to wait", "fastest", "median");
    for (int compression : {0, static_cast<int>(picture::COMPRESSION_RLE)}) {
        const char* coding = compression ? "rle" : "raw";
        // Built once per coding, so both displays run the very same bytes and their rows can be
        // compared.
        const std::vector<uint8_t> file = PictureFile(photo, compression);
        Measure("vesa", "/VSA", coding, file);
        Measure("tseng", "/TNG", coding, file);
    }
    return 0;
}
