// The search input: a small modal dialog in which the user types the text
// to look for and says whether case matters. It opens with the last search
// text, all of it selected. Search stores both settings (an empty text too)
// and ends with IDOK; Cancel stores nothing. The Back key erases in the text
// box instead of leaving the dialog.
#pragma once

#include "app/BaseDlg.h"
#include "controls/HLStatic.h"

#include <string>

class CSearchDlg : public CBaseDlg {
public:
    CSearchDlg();
    ~CSearchDlg() override;

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;

    std::u16string searchText;
    int matchCase = 0;
    plat::Hwnd separator;
    CHLStatic title;
    CHLStatic label;
    plat::Hwnd matchCaseBox;
    plat::Hwnd textBox;

private:
    void OnInitDialog();
    void Accept();
};
