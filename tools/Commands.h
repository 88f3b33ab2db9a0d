// The subcommands of quillora-tool. Each group registers its subcommands on
// the app; a subcommand's callback stores its exit code in `exitCode`
// (0 success, 1 the file or the operation failed; usage errors give 2).
// Results go to standard output; errors and messages to standard error.
#pragma once

#include <CLI/CLI.hpp>
#include <string_view>

namespace tools {

// One line "quillora-tool: TEXT" on standard error.
void PrintError(std::string_view text);

void AddStoreCommands(CLI::App& app, int& exitCode);
void AddSearchCommands(CLI::App& app, int& exitCode);
void AddGfxCommands(CLI::App& app, int& exitCode);
void AddSettingsCommand(CLI::App& app, int& exitCode);
void AddContentCommands(CLI::App& app, int& exitCode);
void AddShotCommands(CLI::App& app, int& exitCode);
void AddGalleryCommand(CLI::App& app, int& exitCode);
void AddExportCommand(CLI::App& app, int& exitCode); // a site, or with --source a source folder

} // namespace tools
