// The insides of a host run, for the host backend's platform functions: the machine, the
// viewer's variables, the loaded program, and the listeners that keep the run's screens.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pcsim/listener.hpp"
#include "platform/host/run.hpp"

namespace host {

// The screen captures and the DAC loads of a run, kept as the machine tells of them.
class ScreenCaptures : public pcsim::Listener {
public:
    // Keeps each DAC load only where the machine keeps its record; counts them always.
    explicit ScreenCaptures(pcsim::Machine& machine)
        : machine_(machine), keep_dac_loads_(machine.Config().record_events) {}

    void Request(CaptureRequest request);
    // Takes the SIMULATED_TIME captures whose time has come.
    void AtTime(uint64_t now) {
        if (now >= next_due_ns_) TakeDue(now);
    }
    // When the next SIMULATED_TIME capture is due; UINT64_MAX when none is pending.
    uint64_t NextDueNs() const { return next_due_ns_; }

    void DacLoadBegins(uint64_t now) override;
    void DacIndexWritten(uint8_t index) override;
    void DacLoadEnds(
        uint64_t ended_ns,
        const std::array<pcsim::vga::DacColour, pcsim::vga::Dac::ENTRIES>& dac) override;
    void Waits(uint64_t now) override;
    // Video writes change nothing the captures keep.
    void VideoWrites(uint32_t, uint32_t, uint64_t) override {}

    const std::vector<Capture>& Taken() const { return taken_; }
    const std::vector<DacLoad>& DacLoads() const { return dac_loads_; }

private:
    void TakeDue(uint64_t now);
    void Take(size_t pending_index, uint64_t now);

    pcsim::Machine& machine_;
    std::vector<CaptureRequest> pending_;
    std::vector<Capture> taken_;
    bool keep_dac_loads_;
    std::vector<DacLoad> dac_loads_;
    size_t dac_load_count_ = 0;
    // The earliest time of a pending SIMULATED_TIME capture: the one check on every call.
    uint64_t next_due_ns_ = UINT64_MAX;
};

struct ViewerRun::Parts {
    explicit Parts(pcsim::MachineConfig config) : machine(std::move(config)), captures(machine) {
        machine.Subscribe(captures);
    }

    // Before every platform call, the moment at which the program could be interrupted: the
    // captures due by now are taken, then the timer ticks that have come are raised.
    void AtCall() {
        captures.AtTime(machine.GetClock().Now());
        machine.ServeTimer();
    }

    // A pass of a busy-wait loop (pc::Spin), with the passes before it that could see nothing
    // new skipped (see run.cpp).
    void SpinPass();

    pcsim::Machine machine;
    ViewerState state{};
    pcsim::LoadedProgram program;
    uint16_t viewer_end = 0;
    RunResult result;
    bool ran = false;
    bool spinning = false;  // the last platform call was a pass of a busy-wait loop
    ScreenCaptures captures;
    std::optional<AnimationRecorder> animation;
};

// The parts of the run current on this thread; throws std::logic_error when there is none.
ViewerRun::Parts& CurrentRunParts();
// The current run's machine at the moment of a platform call (see ViewerRun::Parts::AtCall).
pcsim::Machine& MachineAtCall();
// The current run's pass of a busy-wait loop.
void SpinPass();
// The writes on the current run's machine, each a platform call of its own.
void OutBurst(std::span<const pcsim::PortWrite> writes);
// Each entry's index to index_port, then its three components (each byte shifted right by 2)
// to index_port + 1: pc::WriteDacEntries, a platform call for each byte.
void OutDacEntries(const uint8_t* palette, uint16_t count, uint16_t index_port);

}  // namespace host
