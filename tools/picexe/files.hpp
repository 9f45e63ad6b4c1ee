// The tool's error types and its whole-file input and output, bounded and never partial.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <vector>

#include "format/executable.hpp"

namespace picexe {

// Every error picexe reports: one line for the user, naming the file where there is one.
// The tool exits with status 1.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A request the command line itself gets wrong (a bad option value, options that exclude each
// other). The tool exits with status 2, as for options it cannot parse.
struct UsageError : ToolError {
    using ToolError::ToolError;
};

// How much a read may take, and why no valid input is longer.
struct ReadLimit {
    size_t bytes;
    const char* why;
};

// DOS loads a program's whole load image below 640 KB, so no picture executable is longer than
// that and its header.
constexpr ReadLimit EXECUTABLE_LIMIT{640 * 1024 + format::MZ_HEADER_SIZE,
                                     "the most a DOS program loaded below 640 KB can be"};
// Far beyond any picture a camera or scanner writes, and still a bounded amount of memory.
constexpr ReadLimit IMAGE_LIMIT{256 * 1024 * 1024, "the most picexe reads of an image"};

// The bytes of a regular file within the limit. Anything else (a missing file, a directory, a
// device, a pipe, a longer file) is a ToolError naming the file; no more than one byte past the
// limit is ever read.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, ReadLimit limit);

// Refuses (UsageError) an output that is one of the inputs, under any name.
void CheckNotAnInput(const std::filesystem::path& output,
                     std::initializer_list<std::filesystem::path> inputs);

// Refuses (ToolError) an output that is a file already, unless force: a command that replaces
// a file only when told to says so before it does any work (the write itself, with
// Existing::KEEP, still fails against a file made meanwhile).
void CheckMayWrite(const std::filesystem::path& output, bool force);

// What writing a file does to one that exists under its name.
enum class Existing {
    REPLACE,  // replaced whole, in one step: a reader sees the old file or the new one
    KEEP,     // kept: the write fails with "exists already", even against a writer racing it
};

// Writes bytes to a file that has no name until all of them are on disk, then gives it the
// name, so that path holds either nothing, its old contents, or all of the new bytes, and no
// temporary name is left behind, even when the process is killed. Where the file system cannot
// hold a nameless file, a temporary name beside path is used and removed on SIGINT, SIGTERM and
// SIGHUP. An existing path must be a regular file (or a link to one, whose target is then
// replaced).
void WriteWholeFile(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                    Existing existing = Existing::REPLACE);

}  // namespace picexe
