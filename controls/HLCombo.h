// The chooser of the record list screen: a caption with an arrow picture
// that opens a drop-down list of record titles (a paged CHLListViewCtrl) in
// a pop-up with a dark shadow. It closes on a choice, when the list loses
// the focus (a tap elsewhere), on Escape and on the list's back request.
// The parent hears WM_COMMAND (id, CBN_SELCHANGE) with the chooser's window
// for a choice, res::WM_HL_BACK (id, chooser window) for a back request and
// res::WM_HL_PROMPT when the chooser shows "Please choose here".
#pragma once

#include "controls/HLListViewCtrl.h"
#include "controls/HLStatic.h"
#include "controls/ReflectorWnd.h"
#include "controls/ShadowWnd.h"

#include <functional>

inline constexpr plat::WORD CBN_SELCHANGE = 1;

class CHLCombo : public plat::CWindowImpl {
public:
    // Loads the bitmap resources IDB_ARROW_OPEN and IDB_ARROW_CLOSED; the
    // caller owns the result. Without one installed, the program's resources
    // are used.
    using BitmapLoader = std::function<plat::Hbitmap(int id)>;
    static void SetBitmapLoader(BitmapLoader loader);

    static constexpr int kArrowId = 33000;
    static constexpr int kCaptionId = 33001;
    static constexpr int kListId = 33002;

    CHLCombo();
    ~CHLCombo() override;

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;

    // Turns a static control of a dialog into a chooser.
    plat::BOOL Attach(plat::Hwnd placeholder);
    void SetFont(plat::Hfont font, plat::BOOL redraw);
    void Select(int index);
    void LayoutDropDown();
    void DropDown(bool open);
    bool IsOpen() const { return open; }

    CHLListViewCtrl list;
    CHLStatic caption;

    const plat::RECT& GetDropRect() const { return dropRect; }
    int GetRowHeight() const { return rowHeight; }
    int GetVisibleRows() const { return visibleRows; }
    plat::Hwnd GetDropDownWindow() const { return dropDown.m_hWnd; }
    plat::Hwnd GetShadowWindow() const { return shadow.m_hWnd; }
    plat::Hwnd GetArrowWindow() const { return arrow; }

private:
    void Open();
    void Close();

    plat::Hbitmap closedArrow;
    plat::Hbitmap openArrow;
    plat::RECT dropRect;
    int width = 0; // the chooser's width the caption's box was last fitted to
    CShadowWnd shadow;
    int rowHeight = 0;
    int visibleRows = 6;
    plat::SIZE arrowSize;
    plat::Hwnd arrow;
    CReflectorWnd dropDown;
    bool open = false;
};
