// The check of a picture executable before a command uses it.
#include "picture_file.hpp"

#include <iostream>

#include "files.hpp"
#include "format/error.hpp"

namespace picexe {

// Turns the format code's complaint about a picture executable into a ToolError that starts with
// the file's name, and puts that check between reading a file and handing its bytes to a command,
// as a refusal or only as a warning.
format::ParsedPicture ParsePictureFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    try {
        return format::ReadPictureExecutable(bytes);
    } catch (const format::Error& e) {
        throw ToolError(name + ": " + e.what());
    }
}

std::vector<uint8_t> ReadPictureFile(const std::string& name, bool unchecked) {
    std::vector<uint8_t> bytes = ReadWholeFile(name, EXECUTABLE_LIMIT);
    if (!unchecked) {
        // The parsed picture is dropped: the call is here for its throw, which keeps a refused
        // file from being returned.
        ParsePictureFile(name, bytes);
    } else if (std::optional<std::string> problem = format::CheckPictureExecutable(bytes)) {
        std::cerr << "picexe: warning: " << name << ": " << *problem << "; used unchecked\n";
    }
    return bytes;
}

void AddUncheckedFlag(CLI::App& command, bool& unchecked) {
    command.add_flag("--unchecked", unchecked,
                     "Use a file that info refuses (a damaged MZ or picture header, a DOS program "
                     "that is no picture) all the same, with a warning that says what is wrong");
}

}  // namespace picexe
