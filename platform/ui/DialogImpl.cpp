#include "platform/ui/DialogImpl.h"

namespace plat {

namespace {

thread_local CDialogImplBase* creatingDialog = nullptr;

} // namespace

DLGPROC CDialogImplBase::GetDialogProc() {
    return &CDialogImplBase::DialogProc;
}

Hwnd CDialogImplBase::Create(Hwnd owner, const DialogTemplate* dialog, LPARAM init) {
    if (m_hWnd)
        return Hwnd();
    creatingDialog = this;
    const Hwnd hwnd = CreateDialogIndirectParamW(Hinstance(), dialog, owner, &StartDialogProc, init);
    creatingDialog = nullptr;
    return hwnd ? m_hWnd : Hwnd();
}

LONG_PTR CDialogImplBase::DoModal(Hwnd owner, const DialogTemplate* dialog, LPARAM init) {
    if (m_hWnd)
        return -1;
    creatingDialog = this;
    const LONG_PTR result = DialogBoxIndirectParamW(Hinstance(), dialog, owner, &StartDialogProc, init);
    creatingDialog = nullptr;
    return result;
}

BOOL CDialogImplBase::EndDialog(LONG_PTR result) {
    return plat::EndDialog(m_hWnd, result);
}

LONG_PTR CDialogImplBase::StartDialogProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CDialogImplBase* self = creatingDialog;
    if (!self || self->m_hWnd)
        return FALSE;
    creatingDialog = nullptr;
    self->m_hWnd = hwnd;
    self->previousProc = nullptr;
    self->Register(hwnd);
    SetWindowLongW(hwnd, DWL_DLGPROC, reinterpret_cast<LONG_PTR>(self->GetDialogProc()));
    return self->GetDialogProc()(hwnd, message, wParam, lParam);
}

LONG_PTR CDialogImplBase::DialogProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CDialogImplBase* self = static_cast<CDialogImplBase*>(FromHandle(hwnd));
    if (!self)
        return FALSE;
    LRESULT result = 0;
    BOOL handled = FALSE;
    // A dialog procedure answers whether it handled the message; the result
    // has no window left to go through.
    if (!HandleMessage(self, hwnd, message, wParam, lParam, result, handled))
        return handled;
    if (message == WM_NCDESTROY) {
        self->Unregister(hwnd);
        self->m_hWnd = Hwnd();
        self->OnFinalMessage(hwnd);
        return FALSE;
    }
    if (!handled)
        return FALSE;
    if (message == WM_INITDIALOG || message == WM_GETDLGCODE)
        return LONG_PTR(result);
    SetWindowLongW(hwnd, DWL_MSGRESULT, result);
    return TRUE;
}

} // namespace plat
