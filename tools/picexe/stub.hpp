// The viewer stub built into this tool, and the host build of the same viewer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "viewer_stub_image.hpp"

namespace picexe {

inline std::span<const uint8_t> ViewerStub() { return {viewer_stub_image, viewer_stub_image_size}; }

}  // namespace picexe
