// What the runner puts on drive C and tells DOSBox: request checks, RUN.BAT and the config.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/dosbox/dosbox_run.hpp"

namespace dosbox::detail {

inline constexpr std::string_view BATCH_NAME = "RUN.BAT";
inline constexpr std::string_view OUTPUT_NAME = "OUT.TXT";
inline constexpr std::string_view STATUS_NAME = "STATUS.TXT";
// Only where the program's output is read from the screen: the screen reader, and the files
// whose appearance marks the program's start and the batch file's end.
inline constexpr std::string_view SCREEN_NAME = "SCREEN.COM";
inline constexpr std::string_view START_NAME = "START.TXT";
inline constexpr std::string_view DONE_NAME = "DONE.TXT";

// How RUN.BAT takes the program's output into OUT.TXT: by redirecting its standard output, or
// by SCREEN.COM, which clears the text screen before the program and writes its text after it.
// DOSBox-X in WebAssembly now and then crashes as a program with redirected output ends.
enum class OutputBy { REDIRECTION, SCREEN };

// The request's file names in upper case, in the order given, and the program's.
struct DosNames {
    std::vector<std::string> files;
    std::string program;
};

// Throws std::invalid_argument, naming the field, for anything DOS or DOSBox would not carry out
// exactly as asked.
DosNames CheckRequest(const Request& request);

// RUN.BAT: runs the program with its output in OUT.TXT, writes its exit status to STATUS.TXT
// and leaves DOSBox; by the screen, it also writes START.TXT just before the program starts and
// DONE.TXT last. `args` must have passed CheckRequest.
std::string RunBatch(std::string_view program, std::string_view args,
                     OutputBy output = OutputBy::REDIRECTION);

// The DOSBox configuration that shows video memory one pixel per pixel, at a fixed number of
// cycles per emulated millisecond.
std::string DosboxConfig(std::string_view machine, int cycles, std::string_view captures_dir);

// The configuration as DosboxConfig's, for a WebAssembly engine: no captures, and an [autoexec]
// that mounts the current directory (where the engine puts the files) as C: and runs RUN.BAT.
std::string WasmConfig(Engine engine, std::string_view machine, int cycles);

// The sections both share, up to [dosbox] machine=.
std::string ConfigText(std::string_view machine, int cycles);

// The status STATUS.TXT holds, or -1 when it holds none.
int ParseStatus(std::string_view text);

}  // namespace dosbox::detail
