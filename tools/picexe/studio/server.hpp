// The studio's web server: the embedded page, and an API over make's conversion and the
// simulated PC, with everything the user gives kept in memory only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace picexe::studio {

struct ServerOptions {
    std::string listen = "127.0.0.1";  // the address bound; the Host header must name it
    int port = 0;                      // 0: any free port
    std::filesystem::path emulators;   // the emulator files' folder; empty: none to serve
};

class Server {
public:
    // Binds the address (ToolError when it cannot).
    explicit Server(const ServerOptions& options);
    ~Server();
    int Port() const;
    // Serves until Stop(); returns false when serving failed.
    bool Serve();
    // Safe from any thread.
    void Stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The emulator files' folder beside the binary, in the share folder, or in the source tree's
// npm folder; empty when none of them has the files.
std::filesystem::path FindEmulators();

}  // namespace picexe::studio
