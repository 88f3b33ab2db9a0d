// The base of every screen and dialog: a dialog from one of the program's
// templates, sized to the work area, with a menu bar at the bottom, the
// "Menu" drop-down's common commands, a database pop-up that lists every
// database found and switches between them, storage-card notices, the size
// bookkeeping the screens' layouts use, and a message filter in the loop
// for dialog navigation.
//
// A modeless screen deletes itself once its window is gone; a modal one is
// an object on its caller's stack.
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/ui/DialogImpl.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/chrome/Shell.h"
#include "resources/Ids.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CHLListViewCtrl;

// The operations of the "Menu" drop-down that later screens provide. Each
// gets the screen it was chosen on; without one installed the command does
// nothing.
struct MenuCommandHandlers {
    std::function<void(class CBaseDlg&)> about;
    // The Options dialog's result.
    std::function<plat::LONG_PTR(CBaseDlg&)> options;
    std::function<void(CBaseDlg&)> beam;
    std::function<void(CBaseDlg&)> deleteDatabase;
    std::function<void(CBaseDlg&)> refresh;
};
void SetMenuCommandHandlers(MenuCommandHandlers handlers);

// How every screen's list starts: one column of empty text, full-row
// selection, the font, paging on.
void PrepareScreenList(CHLListViewCtrl& list, plat::Hfont font, int pageSize);

class CBaseDlg : public plat::CDialogImplBase, public plat::CMessageFilter {
public:
    explicit CBaseDlg(plat::UINT templateId);
    ~CBaseDlg() override;

    // Slot 0.
    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;
    // Slot 3: a modeless screen deletes itself.
    void OnFinalMessage(plat::Hwnd hwnd) override;
    // Slot 4: bring the screen in line with the open database.
    virtual void UpdateScreen() {}
    // Slot 5: the view options changed.
    virtual void ApplyViewOptions() {}
    // Slot 6: the set of databases may have changed.
    virtual void OnDatabasesChanged();

    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;

    // Null when the template is missing or the dialog cannot be made; the
    // object is then not deleted and belongs to the caller again.
    plat::Hwnd CreateModeless(plat::Hwnd owner);
    plat::LONG_PTR DoModal(plat::Hwnd owner);

    void SetMenuItemEnabled(plat::UINT command, bool enabled);
    void SetButtonEnabled(plat::UINT command, bool enabled);
    void SetButtonVisible(plat::UINT command, bool visible);
    void RebuildDatabaseMenu();
    void ShowDatabaseMenu();

    // A modal screen ends its dialog with the command; a modeless one
    // destroys its window.
    void Close(plat::UINT command);

    plat::UINT templateId;
    plat::RECT initialSize{};
    struct {
        int height = 0;
        int width = 0;
    } sizeDelta;
    std::array<std::u16string, 8> tooltips;
    plat::Hmenu databaseMenu;
    plat::Hwnd menuBar;
    bool isModal = false;
    plat::SHACTIVATEINFO activateInfo;
    bool fullScreen = true;
    plat::UINT menuBarId = res::IDR_MENUBAR_MAIN;
    bool doneButton = true;

protected:
    // The base's dialog initialisation (steps 1-6).
    void InitDialog();
    // Size bookkeeping; true when the screen's own layout should follow.
    bool TrackSize(int width, int height);
    // The command table; true when handled.
    bool OnCommand(plat::UINT command);

    // Gives a bitmap static of the template its picture, the logo (the
    // static does not load its text's resource itself); the screen keeps it.
    void ShowLogo(plat::Hwnd icon);

    // A child's rectangle in this dialog's client coordinates.
    plat::RECT ChildRect(plat::Hwnd child) const;
    // Moves a child by (dx, dy) and resizes it by (dw, dh).
    void MoveChild(plat::Hwnd child, int dx, int dy, int dw, int dh) const;

    // PrepareScreenList with the application's list font.
    void PrepareList(CHLListViewCtrl& list, int pageSize) const;
    // The list's selection counted over all pages when it names one of the
    // items, else -1 (a stale selection beyond the items is none).
    static int SelectedPosition(CHLListViewCtrl& list, const std::vector<std::uint32_t>& items);
    // Whether a WM_NOTIFY is the click (a choice) of the control.
    static bool IsClickFrom(plat::LPARAM lParam, int control);
    // The Index and Search commands of the browsing screens; true when handled.
    static bool ShowIndexOrSearch(plat::UINT command);
    static plat::BOOL Handled(plat::LRESULT& result, plat::LRESULT value = 0) {
        result = value;
        return plat::TRUE;
    }

private:
    void SetButtonState(plat::UINT command, plat::BYTE state);
    void OnFileChangeNotice(plat::LPARAM notice);

    plat::Hbitmap logo;
    bool creating = false;
    bool finalDuringCreate = false;
    bool changeNotifyRegistered = false;
};
