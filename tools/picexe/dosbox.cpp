// picexe dosbox: runs a picture executable in DOSBox, where DOSBox is installed.
#include <filesystem>
#include <iostream>

#include "commands.hpp"
#include "convert/png.hpp"
#include "files.hpp"
#include "tools/dosbox/dosbox_run.hpp"

namespace picexe {

namespace {

struct DosboxOptions {
    std::string file;
    std::string machine = "svga_s3";
    std::string args;
    std::string key = "space";
    double at = 2.0;
    std::string screenshot;
    double timeout = 30.0;
};

int RunInDosbox(const DosboxOptions& options) {
    if (!dosbox::Available())
        throw ToolError("dosbox: DOSBox, Xvfb, xdotool or xwd is not installed");
    dosbox::Request request;
    request.machine = options.machine;
    request.files = {{"PIC.EXE", ReadWholeFile(options.file)}};
    request.program = "PIC.EXE";
    request.args = options.args;
    request.timeout_seconds = options.timeout;
    dosbox::Step step;
    step.at_seconds = options.at;
    step.screenshot = !options.screenshot.empty();
    step.key = options.key;
    request.steps.push_back(step);

    dosbox::Result result;
    try {
        result = dosbox::Run(request);
    } catch (const std::invalid_argument& e) {
        throw ToolError(std::string("dosbox: ") + e.what());
    } catch (const std::runtime_error& e) {
        throw ToolError(std::string("dosbox: ") + e.what());
    }
    std::cout.write(reinterpret_cast<const char*>(result.output.data()),
                    static_cast<std::streamsize>(result.output.size()));
    if (step.screenshot) {
        if (result.shots.empty())
            throw ToolError("dosbox: the program ended before the screenshot");
        const dosbox::Image& shot = result.shots.back().image;
        WriteWholeFile(options.screenshot,
                       convert::EncodeRgbPng(shot.width, shot.height, shot.rgb));
    }
    if (result.timed_out || result.exit_status < 0) {
        std::cerr << "picexe: the program did not end within " << options.timeout << " seconds\n";
        return 1;
    }
    std::cout << "exit status: " << result.exit_status << "\n";
    return 0;
}

}  // namespace

void AddDosboxCommand(CLI::App& app) {
    auto options = std::make_shared<DosboxOptions>();
    auto* cmd =
        app.add_subcommand("dosbox", "Run a picture executable in DOSBox under a private Xvfb");
    cmd->add_option("file", options->file, "Picture executable")->required();
    cmd->add_option("--machine", options->machine,
                    "DOSBox machine type: hercules, cga, ega, vgaonly, svga_s3, svga_et4000, "
                    "svga_paradise, vesa_nolfb, ...")
        ->capture_default_str();
    cmd->add_option("--args", options->args, "DOS command tail");
    cmd->add_option("--key", options->key, "Key pressed to end the viewer's wait (an xdotool name)")
        ->capture_default_str();
    cmd->add_option("--at", options->at, "Seconds after the start when the key is pressed")
        ->capture_default_str();
    cmd->add_option("--screenshot", options->screenshot,
                    "Write the window, just before the key, to this PNG");
    cmd->add_option("--timeout", options->timeout, "Seconds the whole run may take")
        ->capture_default_str();
    cmd->callback([options] {
        int status = RunInDosbox(*options);
        if (status) throw CLI::RuntimeError(status);
    });
}

}  // namespace picexe
