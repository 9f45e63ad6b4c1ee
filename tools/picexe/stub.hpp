// The viewer stub built into this tool, and the host build of the same viewer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

extern const unsigned char viewer_stub_image[];
extern const std::size_t viewer_stub_image_size;

namespace picexe {

inline std::span<const uint8_t> ViewerStub() { return {viewer_stub_image, viewer_stub_image_size}; }

}  // namespace picexe
