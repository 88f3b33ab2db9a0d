// The device's message box, drawn by the window system: icon, wrapped text
// and buttons in a modal window that disables its owner, answers to the
// stylus and to the keys (Left/Right/Tab move between buttons, Enter
// presses the highlighted one, Escape and Back give Cancel, or No on a
// Yes/No box, or OK on a box with only OK).
#pragma once

#include "platform/kernel/MessageBox.h"

#include <vector>

namespace plat {

int ShowModalMessageBox(const MessageBoxRequest& request);
// Makes MessageBoxW show the modal box (what the desktop window uses).
void UseModalMessageBoxes();

// The buttons a box of these flags shows, in order.
std::vector<int> MessageBoxButtons(UINT flags);

} // namespace plat
