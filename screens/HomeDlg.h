// The first and longest-living screen: the database's title (a picture, or
// two lines of text) above the list of its subject areas, the top-level
// categories. Without a database it shows the maker's title and a text
// saying that no database is loaded. Closing it ends the program.
#pragma once

#include "app/BaseDlg.h"
#include "controls/BitmapCtrl.h"
#include "controls/HLListViewCtrl.h"
#include "controls/HLStatic.h"

#include <cstdint>
#include <string_view>
#include <vector>

class CHomeDlg : public CBaseDlg {
public:
    static constexpr int kPageSize = 8;

    CHomeDlg();
    ~CHomeDlg() override;

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;
    void OnFinalMessage(plat::Hwnd hwnd) override;
    void UpdateScreen() override;
    void OnDatabasesChanged() override;
    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;

    CHLListViewCtrl subjectList;
    CHLStatic noDatabaseText;
    CHLStatic prompt;
    CHLStatic titleLine1;
    CHLStatic titleLine2;
    CBitmapCtrl titleImage;
    plat::Hwnd icon;
    std::vector<std::uint32_t> subjects;

private:
    void OnInitDialog();
    void ShowTextTitle(std::u16string_view line1, std::u16string_view line2);
    void ChooseSubject();
    void Layout();
};
