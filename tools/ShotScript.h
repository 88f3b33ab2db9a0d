// `quillora-tool shot`: the program run headless under a script, one command
// a line, that taps, drags, types, answers message boxes, waits, takes
// screenshots and dumps the window system as JSON.
//
// Commands: tap X Y | drag X1 Y1 X2 Y2 | tapid ID|ok|close | choose TEXT |
// key NAME | type TEXT | answer ok|cancel|yes|no|retry|abort|ignore |
// wait | sleep MS | shot PNG | dump. Key names: a letter or digit, Enter,
// Escape, Back, Left, Right, Up, Down, Tab, Space, *, #, Backspace, Home, End,
// PageUp, PageDown, or vk:N for the virtual key N; Ctrl+ in front holds
// Control. `sleep` lets MS milliseconds pass while the program handles what
// is posted. Blank lines and lines starting with '#' are skipped. Each command runs when the program has
// nothing left to do, so a command sees the screen as the previous one left it, inside modal loops too.
// `answer` answers the open message box, or else the next one to open (once it has been drawn).
//
// Output, one JSON document a line: each `dump` (the window system, and
// "background": whether the program stepped aside for the desktop), each message box as
// {"messageBox":{"caption","text","flags","answer"}} when it closes, each
// launch of another program as {"launch":[argv...]} (never run). A failing
// command stops the script with "line N: ..." on the error stream.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace tools {

// What the script runs against: the whole program, or the demonstration
// screen (Demo.h), which needs no database.
enum class ShotTarget { Program, Demo };

struct ShotResult {
    int exitCode = 0; // 0 every line ran; 1 a line failed or the screen did not open
    int linesRun = 0;
};

// Runs `script` against the target on a fresh headless window system. `finalPng`, when not
// empty, receives the screen as the script left it.
ShotResult RunShotScript(std::string_view script, std::ostream& out, std::ostream& err,
                         const std::string& finalPng = {}, ShotTarget target = ShotTarget::Program);

} // namespace tools
