// The program entry: reads the command line, makes sure a display can be
// shown before anything else (a copy that cannot show itself must not hold
// the single-instance lock), and runs the program. The application object is
// destroyed by the runtime's exit handlers after this returns.
#include "app/Startup.h"
#include "platform/backends/Backend.h"
#include "platform/backends/HeadlessDisplay.h"
#include "platform/backends/SdlDisplay.h"
#include "platform/gfx/Screen.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/MessageBoxWindow.h"
#include "resources/ProjectVersion.h"

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

constexpr const char* kNoDisplay =
    "quillora: cannot open a display (set DISPLAY or WAYLAND_DISPLAY, or use --headless)";

constexpr const char* kFooter = R"(Keys: Escape or Backspace is Back, Enter the action key, arrows move, F8 or
the keypad's * is *, F9 is #, Ctrl+Q leaves Home, F11 toggles full screen.
Environment: QUILLORA_SCREEN (the device screen), QUILLORA_DISPLAY (sdl or
headless), XDG_CONFIG_HOME (settings), XDG_DATA_HOME, XDG_DATA_DIRS and
QUILLORA_MEDIA_DIRS (where databases are found).
Exit status: 0, also when another copy takes the file; 1 no display; 2 a
command line it does not understand.)";

} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"quillora: a viewer for content databases (HL_*.PDB files)"};
    cli.set_version_flag("--version", std::string("quillora ") + res::kProjectVersion);
    std::string screen, file;
    bool headless = false;
    cli.add_option("--screen", screen, "the device screen, WIDTHxHEIGHT@DPI (default 480x640@192)")
        ->type_name("WxH@DPI")
        ->check([](const std::string& text) {
            return plat::ParseScreenProfile(text) ? std::string() : "not WIDTHxHEIGHT@DPI: " + text;
        });
    cli.add_flag("--headless", headless, "run without a window, as tests and scripts do (ends when idle)");
    cli.add_option("FILE", file, "a database to open now, wherever it lies and whatever it is named");
    cli.footer(kFooter);
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e) == 0 ? 0 : 2;
    }

    StartOptions options;
    options.screenGiven = !screen.empty() || std::getenv("QUILLORA_SCREEN");
    if (!screen.empty())
        plat::SetScreenProfile(*plat::ParseScreenProfile(screen));
    if (!file.empty()) {
        // Another copy, started elsewhere, may be the one to open it.
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(file, ec).lexically_normal();
        options.file = plat::Utf8ToUtf16Lenient((ec ? std::filesystem::path(file) : absolute).string());
    }
    const char* asked = std::getenv("QUILLORA_DISPLAY");
    const bool window = !headless && !(asked && std::string(asked) == "headless");
    if (window && !plat::backends::DesktopDisplayAvailable()) {
        std::cerr << kNoDisplay << "\n";
        return 1;
    }
    options.openDisplay = [window] {
        if (plat::backends::InstallDisplay(window ? "sdl" : "headless", plat::backends::Fallback::None)) {
            // Without a script nothing more comes once the start-up is done.
            if (auto* headless = plat::backends::Headless())
                headless->SetStarveLimit(250);
            // In a window a box waits for its answer; headless, nobody is
            // there to give one, so it is written to standard error and
            // takes its default button.
            if (window)
                plat::UseModalMessageBoxes();
            return true;
        }
        std::cerr << kNoDisplay << "\n";
        return false;
    };
    return ProgramEntry(plat::Hinstance(1), options);
}
