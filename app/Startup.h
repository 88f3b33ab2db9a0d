// The program's spine: the single-instance check, start-up, the message
// loop, the exit behaviour of Home and the shutdown order.
#pragma once

#include "platform/Types.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// True when the executable is named "Quillora.spv.exe" in any letter case;
// decided once, before the application object is first used.
extern bool spvMode;
// Whether the last component of a path (either slash) names that file.
bool IsSpvExecutableName(std::u16string_view path);

// The invisible main window that owns every screen (null before Run made it).
plat::Hwnd GetMainWindow();
void SetMainWindow(plat::Hwnd hwnd);

// What the command line asked for (Main.cpp reads it).
struct StartOptions {
    // A database to open now (an absolute path), in place of "LastDB".
    std::optional<std::u16string> file;
    // Installs the display once this is the only copy; false ends the
    // program with exit status 1 (it has said why).
    std::function<bool()> openDisplay;
    // The screen's size was given (--screen, QUILLORA_SCREEN): the size the
    // window last had is neither used nor kept.
    bool screenGiven = false;
};

// Runs the five attempts of the single-instance check. True when this is
// the only copy; false when another copy was found (and brought to the
// front, with `file` handed to it) or the check failed.
bool CheckSingleInstance(const std::optional<std::u16string>& file = std::nullopt);

// Creates the main window, opens `file` or else a database as the settings
// say, and Home, runs the loop; the quit's code, or 0 when the main window
// cannot be made. Databases handed over by later launches are opened when
// the loop is idle.
int Run(const std::optional<std::u16string>& file = std::nullopt);
// The whole program after the runtime's start: the check, the display, common
// controls, the module, Run.
int ProgramEntry(plat::Hinstance instance, const StartOptions& options = {});

// The settings' value for the window's last size in device pixels, "WxH".
inline constexpr std::u16string_view kWindowSizeSetting = u"WindowSize";

// Home's OK and Cancel: quit when "ExitEnabled" is 1 or in spvMode,
// otherwise step aside for the desktop and keep running.
void ExitBehaviour();

// A new menu made from a menu resource (IDR_MENU: "Menu" with its items as
// sub-menu 0); null for other ids. The caller destroys it.
plat::Hmenu LoadMenuResource(plat::UINT id);

// Hands the shell the program's menu bars, menu and strings.
void InstallProgramResources();
