// Reading a picture executable for a command that shows, runs or inspects it: the one check
// that info, run, sheet and dosbox share.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "format/executable.hpp"

namespace picexe {

// The file parsed and checked whole, as DOS and the viewer will meet it; a file that is not a
// sound picture executable is a ToolError naming the file and what is wrong with it.
format::ParsedPicture ParsePictureFile(const std::string& name, const std::vector<uint8_t>& bytes);

// The bytes of a picture executable (read within EXECUTABLE_LIMIT), refused as ParsePictureFile
// refuses it unless `unchecked`: then a damaged file is handed on as it is, with a warning on
// stderr that says what DOS would make of it.
std::vector<uint8_t> ReadPictureFile(const std::string& name, bool unchecked);

// The --unchecked flag of a command that reads a picture executable through ReadPictureFile.
void AddUncheckedFlag(CLI::App& command, bool& unchecked);

}  // namespace picexe
