// The subcommands of picexe. Each returns the tool's exit code or throws ToolError.
#pragma once

#include <CLI/CLI.hpp>

namespace picexe {

void AddInfoCommand(CLI::App& app);
void AddMakeCommand(CLI::App& app);
void AddRunCommand(CLI::App& app);
void AddDosboxCommand(CLI::App& app);

}  // namespace picexe
