// The runner: the simulated stand-in for DOS's exec and the return to the command interpreter.
#include "pcsim/run.hpp"

#include "pcsim/loader.hpp"
#include "pcsim/session.hpp"

namespace pcsim {

RunResult RunProgram(Machine& machine, std::span<const uint8_t> file, const std::string& tail,
                     void (*entry)(), uint16_t viewer_end) {
    LoadProgram(machine, file, tail);
    machine.viewer_end = viewer_end;
    RunResult result;
    ScopedMachine current(machine);
    try {
        entry();
        result.stuck = "the program returned without terminating through DOS";
    } catch (const Terminated& t) {
        result.exit_status = t.status;
    } catch (const Stuck& s) {
        result.stuck = s.what();
    }
    result.output = machine.Output();
    return result;
}

}  // namespace pcsim
