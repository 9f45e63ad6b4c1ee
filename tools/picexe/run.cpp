// picexe run: runs a picture executable on the simulated PC.
#include <iostream>

#include "commands.hpp"
#include "convert/png.hpp"
#include "files.hpp"
#include "keys.hpp"
#include "pcsim/loader.hpp"
#include "pcsim/run.hpp"
#include "platform/host_start.hpp"
#include "stub.hpp"

namespace picexe {

namespace {

struct RunOptions {
    std::string file;
    std::string display = "vga";
    std::string args;
    std::string keys;
    std::string screen;
};

std::vector<uint8_t> ToRgb(const pcsim::Image& image) {
    std::vector<uint8_t> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (const pcsim::Rgb& p : image.pixels) {
        rgb.push_back(p.r);
        rgb.push_back(p.g);
        rgb.push_back(p.b);
    }
    return rgb;
}

int Run(const RunOptions& options) {
    std::optional<pcsim::MachineConfig> config = pcsim::ConfigForDisplay(options.display);
    if (!config) throw ToolError("--display: unknown display '" + options.display + "'");
    if (!options.keys.empty()) config->keys = ParseKeys(options.keys);
    std::vector<uint8_t> file = ReadWholeFile(options.file);

    pcsim::Machine machine(*config);
    pcsim::RunResult result;
    try {
        result = pcsim::RunProgram(machine, file, options.args, StartViewerOnHost,
                                   static_cast<uint16_t>(ViewerStub().size()));
    } catch (const pcsim::LoadError& e) {
        throw ToolError(options.file + ": " + e.what());
    }
    std::cout << result.output;
    if (!options.screen.empty()) {
        const pcsim::Image& shown = machine.ScreenAtWait() ? *machine.ScreenAtWait()
                                                           : machine.GetAdapter().Render();
        WriteWholeFile(options.screen, convert::EncodeRgbPng(shown.width, shown.height, ToRgb(shown)));
    }
    if (!result.exit_status) {
        std::cerr << "picexe: the viewer could not go on: " << result.stuck << "\n";
        return 1;
    }
    std::cout << "exit status: " << static_cast<int>(*result.exit_status) << "\n";
    return 0;
}

}  // namespace

void AddRunCommand(CLI::App& app) {
    auto options = std::make_shared<RunOptions>();
    auto* cmd = app.add_subcommand("run", "Run a picture executable on the simulated PC");
    cmd->add_option("file", options->file, "Picture executable")->required();
    cmd->add_option("--display", options->display,
                    "Display: cga, mda, hercules, ega, vga, vesa, paradise, ati, trident, tseng, oak")
        ->capture_default_str();
    cmd->add_option("--args", options->args, "DOS command tail, such as \"/W05 /FAD\"");
    cmd->add_option("--keys", options->keys,
                    "Keys pressed, comma-separated, each NAME[@SECONDS]: " + KeyNames() +
                        ", or one character. Without keys, Enter is pressed when the viewer "
                        "waits for a key");
    cmd->add_option("-o,--screen", options->screen, "Write the screen, as the viewer waits, to this PNG");
    cmd->callback([options] {
        int status = Run(*options);
        if (status) throw CLI::RuntimeError(status);
    });
}

}  // namespace picexe
