// The dialog side of the window framework: an object whose dialog's
// messages reach its virtual handler from the first one (WM_SETFONT) on.
// A handled message answers through DWL_MSGRESULT, as dialog procedures do.
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/WindowImpl.h"

namespace plat {

class CDialogImplBase : public CWindowImpl {
public:
    // Modeless, owned by `owner`.
    Hwnd Create(Hwnd owner, const DialogTemplate* dialog, LPARAM init = 0);
    LONG_PTR DoModal(Hwnd owner, const DialogTemplate* dialog, LPARAM init = 0);
    BOOL EndDialog(LONG_PTR result);

    // Slot 2: the dialog procedure.
    virtual DLGPROC GetDialogProc();

private:
    static LONG_PTR StartDialogProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LONG_PTR DialogProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

} // namespace plat
