// A plain dark rectangle behind a pop-up, offset down and to the right of
// it. Class "HLShadow".
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/ui/WindowImpl.h"

class CShadowWnd : public plat::CWindowImpl {
public:
    CShadowWnd();
    ~CShadowWnd() override;

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;

    // A hidden pop-up over the target's rectangle moved by (dx, dy), owned by
    // the target's parent.
    plat::Hwnd Create(plat::Hwnd target, int dx, int dy);
    void Reposition();
    void Show(int command);
    bool IsShown() const { return visible; }

private:
    plat::Hbrush brush;
    plat::Hwnd targetWindow;
    plat::RECT rectangle;
    bool visible = false;
    int dx = 0;
    int dy = 0;
};
