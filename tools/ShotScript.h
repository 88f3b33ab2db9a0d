// `quillora-tool shot`: the program run headless under a script, one command
// a line, that taps, drags, types, turns the wheel, answers message boxes,
// waits, takes screenshots and dumps the window system as JSON.
//
// Commands:
//   tap X Y | drag X1 Y1 X2 Y2     the stylus, in device pixels; the pointer
//                                  stays where the pen was lifted
//   tapid ID [SIDE]|ok|close       the item of the open pop-up menu with that
//                                  command id, else the centre of the visible
//                                  control with that id (the middle of its
//                                  left, right, top or bottom half with a
//                                  SIDE: an up-down's arrows), else the menu
//                                  bar button; ok and close the title bar's
//   choose TEXT                    an item of the open menu, else a list row
//   key NAME                       enter, escape, back, backspace, tab, space,
//                                  left, right, up, down, home, end, pageup,
//                                  pagedown, *, #, a letter or digit, or vk:N
//                                  for the virtual key N; Ctrl+NAME holds Control
//                                  around it (Ctrl+C); pad-up, pad-down,
//                                  pad-left, pad-right are the arrows of a
//                                  directional pad: the mark 0x83 and the
//                                  arrow in one go, so that a screen looking
//                                  ahead from the arrow sees the mark waiting
//   type TEXT                      characters
//   wheel N [X Y]                  N notches of the wheel (120 each), positive
//                                  away from the user (scrolls up), at X Y or
//                                  else where the pointer is (at first the
//                                  screen's centre); N is not 0, |N| <= 273
//   resize W H                     the desktop's window resized: the device
//                                  screen becomes W x H device pixels (never
//                                  below 240 x 320 at 96 dpi, scaled to the
//                                  screen's dpi) and every screen relayouts
//   answer ok|cancel|yes|no|retry|abort|ignore
//                                  the open message box, or else the next one
//                                  to open (once it has been drawn)
//   wait                           until no worker and no animation (a smooth
//                                  scroll) is running, and what they posted
//                                  has been handled; gives up after 60 s
//   sleep MS                       MS milliseconds (at most 60000) pass while
//                                  the program handles what is posted
//   shot PNG | dump                a screenshot; the window system as JSON,
//                                  the clipboard's text included
// Blank lines and lines starting with '#' are skipped. Each command runs
// when the program has nothing left to do, so a command sees the screen as
// the previous one left it, inside modal loops too.
//
// Output, one JSON document a line: each `dump` (the window system, and
// "background": whether the program stepped aside for the desktop), each message box as
// {"messageBox":{"caption","text","flags","answer"}} when it closes, each
// launch of another program as {"launch":[argv...]} (never run). A failing
// command stops the script with "line N: ..." on the error stream.
//
// A search caught while it runs: `hold N` (while the search results screen
// is open and idle) makes its next search pause after its N-th hit; `wait
// held` waits for that pause, or for the search's end when it finds fewer;
// `release` lets it go on. Stop Search and the screen's end let it go too.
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
