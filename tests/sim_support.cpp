// Test support: running the host build of the viewer.
#include "sim_support.hpp"

#include "platform/host_start.hpp"

namespace testing_support {

SimRun RunOnSim(const std::vector<uint8_t>& file, pcsim::MachineConfig config,
                const std::string& tail) {
    SimRun run;
    run.machine = std::make_unique<pcsim::Machine>(std::move(config));
    run.result = pcsim::RunProgram(*run.machine, file, tail, StartViewerOnHost,
                                   static_cast<uint16_t>(viewer_stub_image_size));
    return run;
}

}  // namespace testing_support
