// An invisible-frame pop-up that hosts a control and sends the control's
// notifications back to it (the message + 0x2000), so that a drop-down
// list handles its own notifications. Class "HLMsgReflector".
#pragma once

#include "platform/ui/WindowImpl.h"

class CReflectorWnd : public plat::CWindowImpl {
public:
    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;
    plat::Hwnd Create(plat::Hwnd parent, const plat::RECT& rect, plat::DWORD style);
};

// Registers "HLShadow" and "HLMsgReflector" once (class style 0x000B, arrow
// cursor, the system window colour).
void RegisterControlWindowClasses();
