// What the host backend's platform functions act on: the parts of the current run.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/run.hpp"

namespace host {

struct Session {
    explicit Session(pcsim::MachineConfig config) : machine(std::move(config)) {}

    // Before every platform call: takes the captures whose simulated time has come, and raises
    // the timer ticks that have come, as they would interrupt the program just here.
    void BeforeCall() {
        if (machine.GetClock().Now() >= next_due_ns) TakeDue();
        machine.ServeTimer();
    }
    void Request(CaptureRequest request);
    // Before a keyboard BIOS call, and as the program asks for its timer-tick handler.
    void BeforeWait();

    pcsim::Machine machine;
    ViewerState state{};
    pcsim::LoadedProgram program;
    uint16_t viewer_end = 0;
    std::vector<CaptureRequest> pending;
    std::vector<Capture> captures;
    RunResult result;
    bool ran = false;

private:
    void TakeDue();
    void Take(size_t pending_index);
    // The earliest time of a pending SIMULATED_TIME capture: the one check on every call.
    uint64_t next_due_ns = UINT64_MAX;
};

// The run current on this thread; throws std::logic_error when there is none.
Session& CurrentSession();

}  // namespace host
