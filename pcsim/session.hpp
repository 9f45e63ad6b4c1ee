// The machine that the host build of the viewer acts on while it runs.
#pragma once

#include "pcsim/machine.hpp"

namespace pcsim {

Machine& CurrentMachine();

// Makes machine the current one for its lifetime.
class ScopedMachine {
public:
    explicit ScopedMachine(Machine& machine);
    ~ScopedMachine();
    ScopedMachine(const ScopedMachine&) = delete;
    ScopedMachine& operator=(const ScopedMachine&) = delete;

private:
    Machine* previous_;
};

}  // namespace pcsim
