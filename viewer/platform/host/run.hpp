// A run of the viewer's host build on the simulated PC: one object that owns the machine, the
// viewer's variables and the loaded program, so that no two runs share anything.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "pcsim/adapters/vga/dac.hpp"
#include "pcsim/config.hpp"
#include "pcsim/image.hpp"
#include "pcsim/loader.hpp"
#include "pcsim/machine.hpp"
#include "platform/host/animation.hpp"
#include "state.hpp"

namespace host {

// The moments at which a run can keep a picture of the screen.
enum class CaptureMoment : uint8_t {
    FIRST_WAIT,      // as the program first asks the keyboard BIOS for a key or asks for its
                     // timer-tick handler: the viewer's wait, untimed or timed
    SIMULATED_TIME,  // as simulated time first reaches time_ns, to the nearest platform call
    DAC_LOAD,        // as DAC load number `load` (see DacLoad) ends
};

struct CaptureRequest {
    CaptureMoment moment;
    uint64_t time_ns = 0;  // SIMULATED_TIME only
    size_t load = 0;       // DAC_LOAD only: which, counting from 0
};

// One load of a VGA's DAC through its ports, as the machine tells it: writes to the pixel mask,
// the write index and the data port, one after another, up to the first access of another
// kind; so one step of a fade, or the load at mode setting.
struct DacLoad {
    uint64_t begun_ns;
    uint64_t ended_ns;
    std::bitset<pcsim::vga::Dac::ENTRIES> indexes_written;
    std::array<pcsim::vga::DacColour, pcsim::vga::Dac::ENTRIES> dac;  // as the load left it
};

struct Capture {
    CaptureRequest request;
    uint64_t taken_ns;  // the simulated time it was taken at
    pcsim::Image screen;
};

struct RunResult {
    std::string output;                  // what the program wrote through DOS
    std::optional<uint8_t> exit_status;  // set when it terminated through DOS
    std::string stuck;                   // why it could not go on, when it did not terminate
};

// A file that DOS would load but that gives the viewer no place in its 64 KB segment.
struct RunError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A run: the machine, the viewer's variables and the loaded program, its captures and
// recordings. The platform functions act on the run made current (CurrentRunScope).
class ViewerRun {
public:
    struct Parts;  // its insides, for the host backend (platform/host/run_parts.hpp)

    // Loads the file into a fresh machine as DOS would, with the command tail. Throws
    // pcsim::LoadError when DOS would not load it, RunError for an MZ stack segment that puts
    // the viewer's end past its segment.
    ViewerRun(pcsim::MachineConfig config, std::span<const uint8_t> file,
              const std::string& tail = "");
    ViewerRun(ViewerRun&&) noexcept;
    ViewerRun& operator=(ViewerRun&&) noexcept;
    ~ViewerRun();

    // Keeps the screen at that moment of the run to come.
    void CaptureScreen(CaptureRequest request);
    // Hands the run's screen, from the drawn picture until the viewer leaves its graphics mode,
    // to the request's sink in frames (see AnimationRecorder).
    void RecordAnimation(AnimationRequest request);

    // Runs this build's viewer, from fresh variables, to its end. The viewer is the same
    // whatever the file carries: only the file's header, palette, rows and stack segment count.
    const RunResult& Run();
    // Runs another program of the host build on the same platform backend, such as a test's.
    const RunResult& Run(void (*entry)());

    pcsim::Machine& Machine();
    const pcsim::Machine& Machine() const;
    ViewerState& State();
    const ViewerState& State() const;
    const pcsim::LoadedProgram& Program() const;
    // Image offset of the viewer's end, from the file's MZ stack segment (so rounded to 16).
    uint16_t ViewerEnd() const;
    const RunResult& Result() const;
    // In the order taken.
    const std::vector<Capture>& Captures() const;
    // The screen of the first capture taken at that moment, or nothing.
    const pcsim::Image* Screen(CaptureMoment moment) const;
    // Every DAC load of the run, in order; none on displays without a DAC, nor where the
    // machine keeps no record (MachineConfig::record_events).
    const std::vector<DacLoad>& DacLoads() const;
    // The animation's recorder, once RecordAnimation was asked for.
    const AnimationRecorder* Animation() const;

private:
    friend class CurrentRunScope;
    std::unique_ptr<Parts> parts_;
};

// Makes a run current on this thread for its scope: the platform functions act on its machine
// and Viewer() is its state. For tests that call the viewer's routines one at a time. Each
// thread has its own current run, so runs on different threads do not meet.
class CurrentRunScope {
public:
    explicit CurrentRunScope(ViewerRun& run);
    ~CurrentRunScope();
    CurrentRunScope(const CurrentRunScope&) = delete;
    CurrentRunScope& operator=(const CurrentRunScope&) = delete;

private:
    ViewerRun::Parts* previous_;
};

}  // namespace host
