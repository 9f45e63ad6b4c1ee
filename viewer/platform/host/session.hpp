// What the host backend's platform functions act on: the parts of the current run.
#pragma once

#include <vector>

#include "platform/host/run.hpp"

namespace host {

struct Session {
    explicit Session(pcsim::MachineConfig config) : machine(std::move(config)) {}

    // Before every platform call: takes the captures whose simulated time has come.
    void BeforeCall();
    // Before a keyboard BIOS call.
    void BeforeKeyRead();

    pcsim::Machine machine;
    ViewerState state{};
    pcsim::LoadedProgram program;
    uint16_t viewer_end = 0;
    std::vector<CaptureRequest> pending;
    std::vector<Capture> captures;
    RunResult result;
    bool ran = false;

private:
    void Take(size_t pending_index);
};

// The run current on this thread; throws std::logic_error when there is none.
Session& CurrentSession();

}  // namespace host
