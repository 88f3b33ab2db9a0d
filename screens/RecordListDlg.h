// The record list: up to three choosers stacked with growing indentation,
// one per category level, above the list of entries of the chosen
// category. Choosing on one level fills the next (or the entries); choosing
// an entry opens the detail screen. SetLocation positions the screen on any
// category from outside and rebuilds the choosers for its ancestors.
#pragma once

#include "app/BaseDlg.h"
#include "controls/HLCombo.h"
#include "controls/HLListViewCtrl.h"

#include <array>
#include <cstdint>
#include <vector>

class CMainDlg : public CBaseDlg {
public:
    static constexpr int kPageSize = 8;
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    static constexpr int kLevels = 3;

    CMainDlg();
    ~CMainDlg() override;

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;

    // After it returns, `records` holds the entries of the deepest chosen
    // category.
    void SetLocation(std::uint32_t category);

    CHLListViewCtrl recordListCtrl;
    CHLCombo level1;
    CHLCombo level2;
    CHLCombo level3;
    plat::Hwnd icon;
    std::vector<std::uint32_t> level1Items;
    std::vector<std::uint32_t> level2Items;
    std::vector<std::uint32_t> level3Items;
    // The detail screen reads this vector while it is open.
    std::vector<std::uint32_t> records;
    std::array<std::uint32_t, 3> path{kNone, kNone, kNone};

private:
    void OnInitDialog();
    // Levels count from 0 here: level 0 is the level-1 chooser.
    CHLCombo& Chooser(int level);
    std::vector<std::uint32_t>& Items(int level);
    void FillLevel(int level, std::uint32_t firstChild);
    void HideBelow(int level);
    void FillRecords(std::uint32_t firstEntry);
    void SettleFocus();
    void ChooseOnLevel(int level);
    void OpenEntry();
    void BackRequest(int control);
    void Layout();

    // Kind and first child of a category record (0, 0 when it cannot be read).
    void ReadCategory(std::uint32_t record, std::uint8_t& kind, std::uint32_t& firstChild) const;
    // The sibling chain from `first`; first child 0 means no children.
    void Chain(std::uint32_t first, std::vector<std::uint32_t>& out) const;
    void ShowChooser(CHLCombo& chooser);
    void HideChooser(CHLCombo& chooser);
    static bool IsShown(const CHLCombo& chooser);
};
