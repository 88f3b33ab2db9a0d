// The program's invisible main window: zero-sized, never drawn, never
// destroyed. It lets a second copy find the running one by class and title,
// and it owns every screen. Notifications that child controls send to it
// go back to the control that sent them.
#pragma once

#include "platform/ui/WindowImpl.h"

#include <string_view>

inline constexpr std::u16string_view kMainWindowClass = u"HLQuillora";

class CMainWnd : public plat::CWindowImpl {
public:
    // Registers the class once and creates the window; null on failure.
    plat::Hwnd Create(std::u16string_view title);

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;
};

// Sends a control's notification back to the control as message + 0x2000.
// False (result untouched) when the message is not one of those or names no
// control of `parent`.
bool ReflectNotification(plat::Hwnd parent, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam,
                         plat::LRESULT& result);
