// Dialogs from templates: sizes in dialog units of the template's font,
// modeless (CreateDialogIndirectParamW) or modal (DialogBoxIndirectParamW:
// a nested loop that disables the owner, does not offer messages to the
// program's filters and keeps dispatching what is posted), with keyboard
// navigation (IsDialogMessageW).
//
// Default dialog processing gives WM_USER + 1 and + 2 (1025, 1026) no
// meaning: the program uses them for its own notices.
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/kernel/MessageBox.h"
#include "platform/ui/Window.h"

#include <string_view>
#include <vector>

namespace plat {

using DLGPROC = LONG_PTR (*)(Hwnd, UINT, WPARAM, LPARAM);

inline constexpr DWORD DS_SETFONT = 0x0040;
inline constexpr DWORD DS_CENTER = 0x0800;
inline constexpr int DWL_MSGRESULT = 0;
inline constexpr int DWL_DLGPROC = 4;
inline constexpr int DWL_USER = 8;

inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

struct DialogItemTemplate {
    WORD id = 0;
    std::u16string_view className;
    std::u16string_view text;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
};

struct DialogTemplate {
    WORD resourceId = 0; // for the tool's dump
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    std::u16string_view title;
    WORD pointSize = 8;
    std::u16string_view faceName = u"System";
    std::vector<DialogItemTemplate> items;
};

// The dialog window class; its procedure is DefDlgProcW.
inline constexpr std::u16string_view kDialogClass = u"#32770";

Hwnd CreateDialogIndirectParamW(Hinstance instance, const DialogTemplate* dialog, Hwnd owner, DLGPROC proc,
                                LPARAM init);
// -1 when the dialog cannot be made; with WM_QUIT arriving inside, the
// loop ends (the quit stays posted for the outer loops) and gives IDCANCEL.
LONG_PTR DialogBoxIndirectParamW(Hinstance instance, const DialogTemplate* dialog, Hwnd owner, DLGPROC proc,
                                 LPARAM init);
// Modal: ends the loop after the current message. Modeless: hides it.
BOOL EndDialog(Hwnd dialog, LONG_PTR result);
BOOL IsDialogMessageW(Hwnd dialog, MSG* msg);
LRESULT DefDlgProcW(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam);
Hwnd GetNextDlgTabItem(Hwnd dialog, Hwnd control, BOOL previous);
Hwnd GetNextDlgGroupItem(Hwnd dialog, Hwnd control, BOOL previous);

// The base units (average character width, character height) of a
// template's font at the screen's dpi; x px = x * baseX / 4, y px = y * baseY / 8.
SIZE DialogBaseUnits(std::u16string_view face, WORD pointSize);
RECT DialogUnitsToPixels(const RECT& units, SIZE base);
// The template id a dialog was made from, 0 for none; whether it is modal.
int DialogTemplateId(Hwnd dialog);
bool IsModalDialog(Hwnd dialog);

} // namespace plat
