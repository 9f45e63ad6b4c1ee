// picexe studio: a local web page that makes a picture, shows it on every display, runs it in
// DOSBox in the browser and downloads it. The web server is a program of its own,
// picexe-studio, installed beside picexe: this command checks the options and becomes it.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "commands.hpp"
#include "files.hpp"
#include "studio/options.hpp"

namespace picexe {

namespace {

namespace fs = std::filesystem;

// picexe-studio beside this binary, found from the binary's own path and never on the PATH:
// the studio is the one installed with this picexe.
[[noreturn]] void BecomeStudio(const studio::StudioOptions& options) {
    studio::CheckStudioOptions(options);
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) throw ToolError("studio: cannot find where picexe is: " + ec.message());
    const fs::path server = self.parent_path() / "picexe-studio";
    std::vector<std::string> arguments = studio::StudioArguments(options);
    std::vector<char*> argv = {const_cast<char*>("picexe-studio")};
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::cout.flush();
    execv(server.c_str(), argv.data());
    throw ToolError("studio: cannot run " + server.string() + ": " + std::strerror(errno));
}

}  // namespace

void AddStudioCommand(CLI::App& app) {
    auto options = std::make_shared<studio::StudioOptions>();
    auto* cmd = app.add_subcommand("studio", studio::STUDIO_DESCRIPTION);
    studio::AddStudioOptions(*cmd, *options);
    cmd->callback([options] { BecomeStudio(*options); });
}

}  // namespace picexe
