// System metrics: the screen, the shell's bars, the work area, and scaling
// to the screen's dpi.
#include "platform/gfx/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowSystem.h"

namespace plat {

namespace ui {

int Scale(int v) {
    const int dpi = GetScreenProfile().dpiY;
    const int a = v < 0 ? -v : v;
    const int r = (a * dpi + 48) / 96;
    return v < 0 ? -r : r;
}

} // namespace ui

int GetSystemMetrics(int index) {
    const ScreenProfile& p = GetScreenProfile();
    switch (index) {
    case SM_CXSCREEN:
        return p.width;
    case SM_CYSCREEN:
        return p.height;
    case SM_CXVSCROLL:
    case SM_CYVSCROLL:
        return ui::Scale(13);
    case SM_CYCAPTION:
        return ui::Scale(20);
    case SM_CXBORDER:
    case SM_CYBORDER:
        return ui::Scale(1);
    case SM_CYMENU:
        return MenuBarHeight();
    default:
        return 0;
    }
}

int MenuBarHeight() {
    return ui::Scale(26);
}

int TopBarHeight() {
    return ui::Scale(26);
}

RECT GetWorkArea() {
    const ScreenProfile& p = GetScreenProfile();
    return RECT{0, TopBarHeight(), p.width, p.height - MenuBarHeight()};
}

} // namespace plat
