// The title bar along the top of the screen: the current screen's title
// and, as that screen's SHInitDialog asked, an "ok" button (WM_COMMAND
// IDOK) or the close button (WM_WINDOWPOSCHANGED with kCloseButtonFlags).
// One window for the whole program, made with the first screen; a tap on it
// never keeps the activation, and while the screen is disabled its button
// is dimmed and does nothing.
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/ui/WindowImpl.h"
#include "platform/ui/chrome/Shell.h"

namespace plat {

inline constexpr std::u16string_view kTitleBarClass = u"HLTitleBar";

class CTitleBar final : public CWindowImpl {
public:
    static CTitleBar* Instance();
    static CTitleBar* Ensure();
    static void Destroy();
    // What the title bar offers for a screen.
    static TitleButton ButtonKind(Hwnd screen);

    // Client coordinates.
    RECT ButtonRect(TitleButton kind) const;

    BOOL ProcessWindowMessage(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;
    void OnFinalMessage(Hwnd hwnd) override;

private:
    CTitleBar() = default;
    ~CTitleBar() override;
    Hfont Font();
    void Paint();
    void Press();

    Hfont boldFont;
    bool pressed = false;
};

} // namespace plat
