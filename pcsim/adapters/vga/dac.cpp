// The DAC's index registers and the red-green-blue step with its auto-increment.
#include "pcsim/adapters/vga/dac.hpp"

namespace pcsim::vga {

void Dac::ReadIndex(uint8_t index) {
    read_index_ = index;
    step_ = 0;
    reading_ = true;
}

void Dac::Load(uint8_t index, DacColour colour) {
    entries_[index] = {static_cast<uint8_t>(colour.red & COMPONENT_BITS),
                       static_cast<uint8_t>(colour.green & COMPONENT_BITS),
                       static_cast<uint8_t>(colour.blue & COMPONENT_BITS)};
}

uint8_t Dac::ReadData() {
    uint8_t value = Component(entries_[read_index_], step_);
    if (++step_ == 3) {
        step_ = 0;
        ++read_index_;
    }
    return value;
}

}  // namespace pcsim::vga
