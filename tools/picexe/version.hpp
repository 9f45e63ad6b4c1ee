// The version of picexe: shown by --version and written into every picture it makes.
#pragma once

namespace picexe {

inline constexpr const char* VERSION = "1.0";

}  // namespace picexe
