// picexe studio: a local web page that makes a picture, shows it on every display, runs it in
// DOSBox in the browser and downloads it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <iostream>
#include <thread>

#include "commands.hpp"
#include "files.hpp"
#include "studio/server.hpp"

extern char** environ;

namespace picexe {

namespace {

struct StudioOptions {
    int port = 0;
    bool open = false;
    std::string listen = "127.0.0.1";
};

// xdg-open with the address as its one argument, no shell in between.
void OpenInBrowser(const std::string& url) {
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::cerr << "picexe: studio: cannot start xdg-open; open " << url << " yourself\n";
        return;
    }
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

void Studio(const StudioOptions& options) {
    if (options.port < 0 || options.port > 65535)
        throw UsageError("--port: " + std::to_string(options.port) + " is not 0 to 65535");
    // Ctrl-C and SIGTERM end the server from a thread of their own; every other thread,
    // started after this, leaves them to it.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    studio::ServerOptions server_options;
    server_options.listen = options.listen;
    server_options.port = options.port;
    server_options.emulators = studio::FindEmulators();
    studio::Server server(server_options);
    if (options.listen != "127.0.0.1" && options.listen != "::1" && options.listen != "localhost")
        std::cerr << "picexe: warning: studio: listening on " << options.listen
                  << ", so other machines may reach it; it has no password\n";
    if (server_options.emulators.empty())
        std::cerr << "picexe: warning: studio: the emulator files are not installed, so the "
                     "page cannot run pictures in DOSBox\n";
    const std::string host =
        options.listen.find(':') != std::string::npos ? "[" + options.listen + "]" : options.listen;
    const std::string url = "http://" + host + ":" + std::to_string(server.Port()) + "/";
    std::cout << "picexe studio: " << url << " (Ctrl-C ends it)" << std::endl;

    std::thread stopper([&] {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        if (signal_number != 0) server.Stop();
    });
    if (options.open) OpenInBrowser(url);
    const bool served = server.Serve();
    // Served ends by a signal or by failure; either way the waiting thread is ended by one.
    pthread_kill(stopper.native_handle(), SIGTERM);
    stopper.join();
    if (!served) throw ToolError("studio: the server stopped on an error");
    std::cout << "picexe studio: ended" << std::endl;
}

}  // namespace

void AddStudioCommand(CLI::App& app) {
    auto options = std::make_shared<StudioOptions>();
    auto* cmd = app.add_subcommand(
        "studio",
        "Serve a local web page that makes a picture with every make option, shows it on every "
        "display, runs it in DOSBox in the browser and downloads it");
    cmd->add_option("--port", options->port, "Port to listen on (default: any free port)");
    cmd->add_flag("--open", options->open, "Open the page in the default browser (xdg-open)");
    cmd->add_option("--listen", options->listen,
                    "Address to listen on; anything but 127.0.0.1 lets other machines reach the "
                    "page")
        ->capture_default_str();
    cmd->callback([options] { Studio(*options); });
}

}  // namespace picexe
