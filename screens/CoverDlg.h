// The database's cover picture, full screen, over Home until the user taps
// it, presses Enter or an arrow key, or chooses "Done". It keeps itself in
// front while shown and deletes itself when its window is gone; nobody
// keeps a pointer to it.
#pragma once

#include "app/BaseDlg.h"
#include "controls/BitmapCtrl.h"

class CCoverDlg : public CBaseDlg {
public:
    CCoverDlg();
    ~CCoverDlg() override;

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;
    void OnFinalMessage(plat::Hwnd hwnd) override;
    void OnDatabasesChanged() override;

    // Destroys the covers `owner` has (each ends as it does when dismissed).
    static void DestroyCoversOf(plat::Hwnd owner);

    CBitmapCtrl picture;
};
