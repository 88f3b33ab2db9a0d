// Menu 167 (the "Menu" drop-down) and the menu bar resources as the word
// arrays the shell's menu bar reads: the menu id (0 none), the button count,
// then per button: image (0xFFFE none), command, state (4 enabled), style
// (0x10 autosize, 0x18 with a drop-down), label string id, 0, sub-menu
// (0xFFFF none).
#pragma once

#include "platform/Types.h"

#include <span>

namespace res {

// A new menu with menu 167's items as its sub-menu 0; null for other ids.
// The caller destroys it.
plat::Hmenu LoadMenu(plat::UINT id);

// The words of menu bar 102, 103, 104, 105, 107 or 145; empty for others.
std::span<const plat::WORD> FindMenuBar(plat::UINT id);

} // namespace res
