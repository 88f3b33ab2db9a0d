#include "tools/Commands.h"

#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
    CLI::App app{"quillora-tool: inspect, render, search, shoot and export Quillora databases"};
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
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    return exitCode;
}
