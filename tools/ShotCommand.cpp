// shot: the program headless under a script (ShotScript.h); demo: the
// demonstration screen in a desktop window for a person.
#include "tools/Commands.h"
#include "tools/Demo.h"
#include "tools/ShotScript.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

namespace tools {

namespace {

bool ReadScript(const std::string& name, std::string& text) {
    if (name == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return !in.bad();
}

} // namespace

void AddShotCommands(CLI::App& app, int& exitCode) {
    auto* shot =
        app.add_subcommand("shot", "Run the program headless under a script of taps, keys and dumps");
    struct ShotArgs {
        std::string script;
        std::string out;
        bool demo = false;
    };
    auto args = std::make_shared<ShotArgs>();
    shot->add_option("--script", args->script, "Script file, or - for standard input")->required();
    shot->add_option("--out", args->out, "PNG of the screen when the script ends");
    shot->add_flag("--demo", args->demo, "Run the demonstration screen instead of the program");
    shot->callback([&exitCode, args] {
        std::string text;
        if (!ReadScript(args->script, text)) {
            PrintError("cannot read the script " + args->script + ": " + std::strerror(errno));
            exitCode = 1;
            return;
        }
        exitCode = RunShotScript(text, std::cout, std::cerr, args->out,
                                 args->demo ? ShotTarget::Demo : ShotTarget::Program)
                       .exitCode;
    });

    auto* demo = app.add_subcommand(
        "demo", "Open the demonstration screen in a window (QUILLORA_SCREEN sets its size)");
    demo->callback([&exitCode] { exitCode = RunDemo(); });
}

} // namespace tools
