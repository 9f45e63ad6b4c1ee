// Reads the XWD window dumps that xwd writes into RGB pictures.
#pragma once

#include <cstdint>
#include <span>

#include "tools/dosbox/dosbox_run.hpp"

namespace dosbox {

// Decodes a ZPixmap dump of 24 or 32 bits per pixel from a TrueColor or DirectColor visual, in
// either pixel byte order. Throws std::runtime_error on anything else or a cut-off dump.
Image ParseXwd(std::span<const uint8_t> dump);

}  // namespace dosbox
