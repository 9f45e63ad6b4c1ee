// picexe: makes MS-DOS picture executables, inspects them, and runs them on a simulated PC.
#include <iostream>

#include "commands.hpp"
#include "convert/indexed_picture.hpp"
#include "files.hpp"
#include "format/error.hpp"

int main(int argc, char** argv) {
    CLI::App app{
        "picexe - self-displaying pictures for MS-DOS.\n"
        "Makes a DOS executable that shows one picture on CGA, EGA, VGA, Hercules or super VGA\n"
        "displays, inspects such files, and runs them on a simulated PC."};
    app.require_subcommand(1);
    picexe::AddInfoCommand(app);
    picexe::AddMakeCommand(app);
    picexe::AddRunCommand(app);
    picexe::AddDosboxCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    } catch (const picexe::ToolError& e) {
        std::cerr << "picexe: " << e.what() << "\n";
        return 1;
    } catch (const format::Error& e) {
        std::cerr << "picexe: " << e.what() << "\n";
        return 1;
    } catch (const convert::Error& e) {
        std::cerr << "picexe: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
