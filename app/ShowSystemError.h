// The box that reports a failure of the system while drawing: the caller's
// context text (class and call), a blank line and the system's text for the
// code; caption "Quillora", stop icon, owned by the active window.
#pragma once

#include "platform/Types.h"

#include <functional>
#include <string_view>

void ShowSystemError(plat::DWORD code, std::u16string_view context);

// The window system tells which window is active; without it the box has no owner.
void SetSystemErrorOwner(std::function<plat::Hwnd()> activeWindow);
