// picexe help: the tool's help, or one command's, as --help shows them.
#include <iostream>

#include "commands.hpp"
#include "files.hpp"

namespace picexe {

void CheckCommandName(const CLI::App& app, const std::string& name) {
    std::string names;
    for (const CLI::App* sub : app.get_subcommands({})) {
        if (sub->get_name() == name) return;
        names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    throw UsageError("no command '" + name + "' (commands: " + names + ")");
}

void AddHelpCommand(CLI::App& app) {
    auto command = std::make_shared<std::string>();
    auto* cmd = app.add_subcommand("help", "Show this help, or with a COMMAND that command's");
    cmd->add_option("command", *command, "The command to describe");
    cmd->callback([&app, command] {
        // App::help() would describe the selected command, which is this one.
        if (command->empty()) {
            std::cout << app.get_formatter()->make_help(&app, app.get_name(),
                                                        CLI::AppFormatMode::Normal);
            return;
        }
        CheckCommandName(app, *command);
        std::cout << app.get_subcommand(*command)->help(app.get_name());
    });
}

}  // namespace picexe
