// What the dialog manager keeps with a dialog window.
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/ui/Window.h"

namespace plat::ui {

using DLGPROC_ = LONG_PTR (*)(Hwnd, UINT, WPARAM, LPARAM);

struct DialogState {
    DLGPROC_ proc = nullptr;
    LONG_PTR msgResult = 0; // DWL_MSGRESULT
    LONG_PTR user = 0;      // DWL_USER
    Hfont font;
    bool ownsFont = false;
    bool modal = false;
    bool ended = false;
    LONG_PTR result = 0;
    int templateId = 0;
    Hwnd savedFocus;
    int baseX = 0; // dialog base units of the template font
    int baseY = 0;
};

} // namespace plat::ui
