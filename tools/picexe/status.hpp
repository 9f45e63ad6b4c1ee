// picexe's exit statuses, and the one place where what a command throws becomes one.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

namespace picexe {

constexpr int EXIT_FAILED = 1;  // a file that cannot be read or written, a run that cannot go on
constexpr int EXIT_USAGE = 2;   // an unknown command or option, a bad option value

// Runs `command` (which parses app's command line, then does what it says) and returns the exit
// status: 0, or, after one line "picexe: ..." on standard error, EXIT_USAGE for a usage error
// and EXIT_FAILED for any other. --help and --version end the parse with 0.
int StatusOf(CLI::App& app, const std::function<void()>& command);

}  // namespace picexe
