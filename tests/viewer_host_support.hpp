// Test support: a machine with a loaded picture and fresh viewer variables, made current, for
// calling single viewer routines.
#pragma once

#include "pcsim/loader.hpp"
#include "pcsim/session.hpp"
#include "sim_support.hpp"
#include "state.hpp"

namespace testing_support {

class ViewerOnMachine {
public:
    explicit ViewerOnMachine(pcsim::MachineConfig config,
                             const std::vector<uint8_t>& file = BlankPicture(16, 4, 8),
                             const std::string& tail = "")
        : machine_(std::move(config)), current_(machine_) {
        pcsim::LoadProgram(machine_, file, tail);
        machine_.viewer_end = static_cast<uint16_t>(viewer_stub_image_size);
        Viewer() = ViewerState{};
    }
    pcsim::Machine& Machine() { return machine_; }
    pcsim::Record& Record() { return machine_.GetRecord(); }

private:
    pcsim::Machine machine_;
    pcsim::ScopedMachine current_;
};

}  // namespace testing_support
