// The window framework that controls and screens derive from: a window's
// messages reach one virtual handler of an object.
//
// An object either takes over an existing window (Attach: its window
// procedure is replaced and the previous one kept for what the object does
// not handle), or creates one (Create: a window of a base class, taken over
// at once, which is all superclassing needs here; or of a class registered
// with StartWindowProc, which the object then receives from the first
// message on). After the window's last message, WM_NCDESTROY, the object is
// detached and OnFinalMessage runs; it may delete the object.
#pragma once

#include "platform/ui/Window.h"

#include <string_view>

namespace plat {

class CWindowImpl {
public:
    CWindowImpl() = default;
    virtual ~CWindowImpl();
    CWindowImpl(const CWindowImpl&) = delete;
    CWindowImpl& operator=(const CWindowImpl&) = delete;

    // Slot 0: TRUE when handled, with the answer in `result`.
    virtual BOOL ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) = 0;
    // Slot 2.
    virtual WNDPROC GetWindowProc();
    // Slot 3: after the window is gone.
    virtual void OnFinalMessage(Hwnd hwnd);

    BOOL Attach(Hwnd hwnd);
    // Gives the window its previous procedure back.
    Hwnd Detach();
    Hwnd Create(std::u16string_view className, Hwnd parent, const RECT& rect, std::u16string_view text,
                DWORD style, DWORD exStyle = 0, int id = 0, void* param = nullptr);

    // The previous procedure's answer (DefWindowProcW for own classes; for
    // a dialog object, FALSE: default dialog processing follows).
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc();

    // The procedure of classes whose windows belong to objects from birth.
    static LRESULT StartWindowProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The object attached to a window, or null.
    static CWindowImpl* FromHandle(Hwnd hwnd);

    Hwnd m_hWnd;

protected:
    WNDPROC previousProc = nullptr;
    // The message being handled (for DefWindowProc()).
    const MSG* currentMsg = nullptr;

    void Register(Hwnd hwnd);
    void Unregister(Hwnd hwnd);

    // Runs self's handler with the message as the current one. False when
    // the handler destroyed the window and the object with it: self must not
    // be touched again, and the caller answers from result or handled alone.
    static bool HandleMessage(CWindowImpl* self, Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result, BOOL& handled);

private:
    static LRESULT WindowProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

} // namespace plat
