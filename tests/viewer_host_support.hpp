// Test support: a run with a loaded picture and fresh viewer variables, made current, for
// calling single viewer routines.
#pragma once

#include "platform/host/run.hpp"
#include "sim_support.hpp"

namespace testing_support {

class ViewerOnMachine {
public:
    explicit ViewerOnMachine(pcsim::MachineConfig config,
                             const std::vector<uint8_t>& file = BlankPicture(16, 4, 8),
                             const std::string& tail = "")
        : run_(std::move(config), file, tail), current_(run_) {}
    pcsim::Machine& Machine() { return run_.Machine(); }
    pcsim::Record& Record() { return run_.Machine().GetRecord(); }
    ViewerState& State() { return run_.State(); }

private:
    host::ViewerRun run_;
    host::CurrentRunScope current_;
};

}  // namespace testing_support
