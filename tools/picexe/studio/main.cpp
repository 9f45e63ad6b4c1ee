// picexe-studio: the studio's web server, which `picexe studio` runs. It is a program of its
// own so that the web server's libraries (TLS, compression) are loaded only for the studio,
// not for every picexe command.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <iostream>
#include <thread>

#include "files.hpp"
#include "status.hpp"
#include "studio/options.hpp"
#include "studio/server.hpp"

extern char** environ;

namespace picexe::studio {

namespace {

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
    CheckStudioOptions(options);
    // Ctrl-C and SIGTERM end the server from a thread of their own; every other thread,
    // started after this, leaves them to it.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    ServerOptions server_options;
    server_options.listen = options.listen;
    server_options.port = options.port;
    server_options.emulators = FindEmulators();
    Server server(server_options);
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

}  // namespace picexe::studio

int main(int argc, char** argv) {
    picexe::studio::StudioOptions options;
    CLI::App app{std::string(picexe::studio::STUDIO_DESCRIPTION) +
                     ".\nRun by 'picexe studio', which takes the same options.",
                 "picexe-studio"};
    picexe::studio::AddStudioOptions(app, options);
    return picexe::StatusOf(app, [&] {
        app.parse(argc, argv);
        picexe::studio::Studio(options);
    });
}
