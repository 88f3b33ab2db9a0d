// The window system as a dump: one JSON document of every window, for the
// tool's scripts and for tests that compare what a person would see.
//
// Each window is described by the window system (handle, class, id, text,
// visibility, enabled state, screen rectangle, children in z-order, the
// template of a dialog, whether it is modal, the items of an open pop-up
// menu) and then by the window itself: WM_PLAT_DESCRIBE is sent with
// lParam pointing to a std::string, to which the window's procedure
// appends its own members as `,"name":value` (valid JSON values; use
// AppendDescribeString for texts). A window that does not know the message
// leaves the string alone. Conventions for members:
//   - "selected": a row or item index, -1 for none (the dump shows null);
//   - "rows": the rows a list would draw now, each an array of its columns;
//   - "buttons": [{"text":..., "id":command, "state":"enabled"|"grayed"|"hidden"}].
// Members the window system writes itself cannot be replaced this way, and
// a malformed answer is dropped (the entry says "describeError":true).
#pragma once

#include "platform/ui/Window.h"

#include <string>
#include <string_view>

namespace plat {

// Appends `text` as a JSON string, quotes included.
void AppendDescribeString(std::string& out, std::u16string_view text);

// {"active":H,"focus":H,"cursor":"arrow"|"wait","clipboard":TEXT,
// "windows":[...]}, the top-level windows from the top of the z-order down;
// null for no window.
std::string DescribeScreen();
// The entry of one window and its children; "null" for a dead handle.
std::string DescribeWindow(Hwnd hwnd);

} // namespace plat
