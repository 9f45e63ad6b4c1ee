// The WebAssembly engines' side of the runner: node runs wasm/run.js on a directory of files.
#pragma once

#include "tools/dosbox/dos_side.hpp"
#include "tools/dosbox/dosbox_run.hpp"

namespace dosbox::detail {

// Runs a checked request on a WebAssembly engine.
Result RunWasm(const Request& request, const DosNames& names);

// Whether node, the runner script and the engine's files are there.
bool WasmAvailable(Engine engine);

}  // namespace dosbox::detail
