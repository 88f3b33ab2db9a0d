// A flat shortcut into the database: the categories that hold entries, in
// record order (or the database's first run of entries when it has none).
// Filled once; destroyed when an item is chosen, on Back and on Home.
#pragma once

#include "app/BaseDlg.h"
#include "controls/HLListViewCtrl.h"
#include "controls/HLStatic.h"

#include <cstdint>
#include <vector>

class CIndexDlg : public CBaseDlg {
public:
    static constexpr int kPageSize = 7;

    CIndexDlg();
    ~CIndexDlg() override;

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;

    plat::Hwnd separator;
    CHLStatic title;
    CHLListViewCtrl indexList;
    std::vector<std::uint32_t> indexRecords;

private:
    void OnInitDialog();
    void Choose();
};
