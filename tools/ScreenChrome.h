// The program's chrome around the tool's own screens (the demonstration and
// the gallery), put on in the screen base's order: menu bar 145 first, then
// full-screen sizing between the shell's bars with "ok" in the title bar.
#pragma once

#include "platform/Types.h"

namespace tools {

void AttachScreenChrome(plat::Hwnd dialog);

} // namespace tools
