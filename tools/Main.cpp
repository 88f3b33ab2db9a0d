#include "resources/ProjectVersion.h"
#include "tools/Commands.h"

#include <CLI/CLI.hpp>
#include <string>

namespace {

// The first word that is not an option names the subcommand.
std::string SubcommandWord(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-')
            return argv[i];
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"quillora-tool: inspect, render, search, shoot and export Quillora databases"};
    app.set_version_flag("--version", std::string("quillora-tool ") + res::kProjectVersion);
    app.require_subcommand(1, 1);
    int exitCode = 0;
    tools::AddStoreCommands(app, exitCode);
    tools::AddSearchCommands(app, exitCode);
    tools::AddGfxCommands(app, exitCode);
    tools::AddSettingsCommand(app, exitCode);
    tools::AddContentCommands(app, exitCode);
    tools::AddShotCommands(app, exitCode);
    tools::AddGalleryCommand(app, exitCode);
    tools::AddExportCommand(app, exitCode);
    const std::string word = SubcommandWord(argc, argv);
    const bool known = !app.get_subcommands([&](CLI::App* sub) { return sub->check_name(word); }).empty();
    if (!word.empty() && !known) {
        tools::PrintError("unknown subcommand \"" + word + "\" (quillora-tool --help lists them)");
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    return exitCode;
}
