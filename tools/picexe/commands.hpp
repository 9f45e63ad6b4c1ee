// The subcommands of picexe. A command that fails throws ToolError (status 1) or UsageError
// (status 2) before it writes any file.
#pragma once

#include <CLI/CLI.hpp>

namespace picexe {

void AddInfoCommand(CLI::App& app);
void AddMakeCommand(CLI::App& app);
void AddRunCommand(CLI::App& app);
void AddDosboxCommand(CLI::App& app);
void AddSheetCommand(CLI::App& app);
void AddStudioCommand(CLI::App& app);
void AddHelpCommand(CLI::App& app);

// Refuses (UsageError) a command name that app does not have, listing those it has.
void CheckCommandName(const CLI::App& app, const std::string& name);

}  // namespace picexe
