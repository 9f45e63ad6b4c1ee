/*
 * Runs a command and turns what it throws into a message and an exit status; the broad
 * std::exception handler stands last, since the first match wins.
 */
#include "status.hpp"

#include <iostream>

#include "files.hpp"

namespace picexe {

int StatusOf(CLI::App& app, const std::function<void()>& command) {
    try {
        command();
    } catch (const CLI::ParseError& e) {
        // CLI11 prints the message itself; its various nonzero codes all become EXIT_USAGE.
        return app.exit(e) == 0 ? 0 : EXIT_USAGE;
    } catch (const UsageError& e) {
        std::cerr << "picexe: " << e.what() << "\n";
        return EXIT_USAGE;
    } catch (const ToolError& e) {
        std::cerr << "picexe: " << e.what() << "\n";
        return EXIT_FAILED;
    } catch (const std::exception& e) {
        std::cerr << "picexe: unexpected error: " << e.what() << "\n";
        return EXIT_FAILED;
    }
    return 0;
}

}  // namespace picexe
