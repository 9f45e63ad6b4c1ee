/*
 * Declares, checks and writes out one set of options for two programs, so a new option needs a
 * place in both AddStudioOptions and StudioArguments to reach the server.
 */
#include "studio/options.hpp"

#include "files.hpp"

namespace picexe::studio {

void AddStudioOptions(CLI::App& command, StudioOptions& options) {
    command.add_option("--port", options.port, "Port to listen on (default: any free port)");
    command.add_flag("--open", options.open, "Open the page in the default browser (xdg-open)");
    command
        .add_option("--listen", options.listen,
                    "Address to listen on; anything but 127.0.0.1 lets other machines reach the "
                    "page")
        ->capture_default_str();
}

void CheckStudioOptions(const StudioOptions& options) {
    // 0 is allowed, as it asks for any free port.
    if (options.port < 0 || options.port > 65535)
        throw UsageError("--port: " + std::to_string(options.port) + " is not 0 to 65535");
}

std::vector<std::string> StudioArguments(const StudioOptions& options) {
    std::vector<std::string> arguments = {"--port", std::to_string(options.port), "--listen",
                                          options.listen};
    // A flag takes no value, so false is passed on by leaving it out.
    if (options.open) arguments.push_back("--open");
    return arguments;
}

}  // namespace picexe::studio
