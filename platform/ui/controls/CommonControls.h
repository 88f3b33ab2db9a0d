// The built-in controls that dialog templates and the program's own controls
// are made of: "STATIC", "BUTTON", "EDIT", "LISTBOX", "msctls_updown32" and
// "SysListView32". InitCommonControlsEx registers all of them (whatever the
// class set asked for); it is safe to call more than once.
#pragma once

#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/ListBox.h"
#include "platform/ui/controls/ListView.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/controls/UpDown.h"

namespace plat {

struct INITCOMMONCONTROLSEX {
    DWORD dwSize = 8;
    DWORD dwICC = 0;
};
inline constexpr DWORD ICC_LISTVIEW_CLASSES = 0x0001;
inline constexpr DWORD ICC_BAR_CLASSES = 0x0004;
inline constexpr DWORD ICC_UPDOWN_CLASS = 0x0010;
inline constexpr DWORD ICC_COOL_CLASSES = 0x0400;

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);
// Registers every built-in control class.
void RegisterControlClasses();

} // namespace plat
