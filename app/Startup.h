// The program's spine: the single-instance check, start-up, the message
// loop, the exit behaviour of Home and the shutdown order.
#pragma once

#include "platform/Types.h"

#include <string_view>

// True when the executable is named "Quillora.spv.exe" in any letter case;
// decided once, before the application object is first used.
extern bool spvMode;
// Whether the last component of a path (either slash) names that file.
bool IsSpvExecutableName(std::u16string_view path);

// The invisible main window that owns every screen (null before Run made it).
plat::Hwnd GetMainWindow();
void SetMainWindow(plat::Hwnd hwnd);

// Runs the five attempts of the single-instance check. True when this is
// the only copy; false when another copy was found (and brought to the
// front) or the check failed.
bool CheckSingleInstance();

// Creates the main window, opens a database and Home, runs the loop; the
// quit's code, or 0 when the main window cannot be made.
int Run();
// The whole program after the runtime's start: the check, common controls,
// the module, Run.
int ProgramEntry(plat::Hinstance instance);

// Home's OK and Cancel: quit when "ExitEnabled" is 1 or in spvMode,
// otherwise step aside for the desktop and keep running.
void ExitBehaviour();

// A new menu made from a menu resource (IDR_MENU: "Menu" with its items as
// sub-menu 0); null for other ids. The caller destroys it.
plat::Hmenu LoadMenuResource(plat::UINT id);

// Hands the shell the program's menu bars, menu and strings.
void InstallProgramResources();
