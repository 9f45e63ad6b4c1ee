// Test support: running the host build of the viewer.
#include "sim_support.hpp"

namespace testing_support {

host::ViewerRun RunOnSim(const std::vector<uint8_t>& file, pcsim::MachineConfig config,
                         const std::string& tail) {
    host::ViewerRun run(std::move(config), file, tail);
    run.CaptureScreen({host::CaptureMoment::FIRST_WAIT});
    run.Run();
    return run;
}

}  // namespace testing_support
