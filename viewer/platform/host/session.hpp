// What the host backend's platform functions act on: the parts of the current run.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/host/run.hpp"

namespace host {

struct Session {
    explicit Session(pcsim::MachineConfig config) : machine(std::move(config)) {}

    // Before every platform call: ends a DAC load in progress, then what the clock brings.
    void BeforeCall() {
        if (dac_load_open) EndDacLoad();
        AtTheClock();
    }
    // Before a port write, in place of BeforeCall: the DAC's index and data writes continue a
    // load, a PEL mask write begins one.
    void BeforeOut(uint16_t port, uint8_t value);
    void Request(CaptureRequest request);
    // Before a keyboard BIOS call, and as the program asks for its timer-tick handler.
    void BeforeWait();
    // Before a write to memory at that physical address, and before a mode set.
    void BeforeMemoryWrite(uint32_t address);
    void BeforeModeSet(bool graphics);
    // After the program has ended, however it ended.
    void AfterRun();

    pcsim::Machine machine;
    ViewerState state{};
    pcsim::LoadedProgram program;
    uint16_t viewer_end = 0;
    std::vector<CaptureRequest> pending;
    std::vector<Capture> captures;
    RunResult result;
    bool ran = false;
    std::vector<DacLoad> dac_loads;
    std::optional<AnimationRecorder> animation;

private:
    // Takes the captures whose simulated time has come, and raises the timer ticks that have
    // come, as they would interrupt the program just here.
    void AtTheClock() {
        if (machine.GetClock().Now() >= next_due_ns) TakeDue();
        machine.ServeTimer();
    }
    void TakeDue();
    void Take(size_t pending_index);
    void EndDacLoad();
    bool dac_load_open = false;
    // The earliest time of a pending SIMULATED_TIME capture: the one check on every call.
    uint64_t next_due_ns = UINT64_MAX;
};

// The run current on this thread; throws std::logic_error when there is none.
Session& CurrentSession();

}  // namespace host
