// The studio's options, which `picexe studio` takes and passes on to the server's own program,
// picexe-studio, and which that program takes when run itself.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace picexe::studio {

struct StudioOptions {
    int port = 0;
    bool open = false;
    std::string listen = "127.0.0.1";
};

void AddStudioOptions(CLI::App& command, StudioOptions& options);
// Refuses (UsageError) what the options cannot mean.
void CheckStudioOptions(const StudioOptions& options);
// The options again, as arguments that AddStudioOptions reads back.
std::vector<std::string> StudioArguments(const StudioOptions& options);

// What `picexe studio` says it does.
inline constexpr const char* STUDIO_DESCRIPTION =
    "Serve a local web page that makes a picture with every make option, shows it on every "
    "display, runs it in DOSBox in the browser and downloads it";

}  // namespace picexe::studio
