// The demonstration screen: a full-screen dialog from a template of our own
// with the program's chrome (title bar with "ok", the main menu bar), a list, a
// chooser-like caption that opens a pop-up menu, a check box, the logo, and
// message boxes for what is chosen. On the list, Ctrl+C copies the chosen
// subject, the wheel moves the selection row by row as a smooth scroll would
// (an animation), and a directional pad goes round from one end to the
// other where arrow keys stop. It shows the window system as a person
// sees it, before the program's own screens exist; `shot` drives it
// headless and `quillora-tool demo` opens it in a desktop window.
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageLoop.h"
#include "resources/Ids.h"

namespace tools {

// Control ids of the demonstration; those of Home's title block, its list
// and the ClearType box are the program's own.
inline constexpr int kDemoList = res::IDC_HOME_SUBJECTS;
inline constexpr int kDemoLogo = res::IDC_HOME_LOGO;
inline constexpr int kDemoArrow = 1020;
inline constexpr int kDemoCaption = 1021;
inline constexpr int kDemoCheck = res::IDC_OPTIONS_CLEARTYPE;
inline constexpr plat::UINT kDemoTemplateId = 900;

const plat::DialogTemplate& DemoTemplate();

// Registers the controls and the shell's resources (once), opens the
// demonstration and adds its keyboard handling to `loop`. Null when the
// dialog cannot be made. The demonstration posts WM_QUIT when it closes.
plat::Hwnd OpenDemo(plat::CMessageLoop& loop);

// `quillora-tool demo`: the demonstration on the chosen display (the SDL
// window on a desktop), until it is closed. Returns the exit code.
int RunDemo();

} // namespace tools
