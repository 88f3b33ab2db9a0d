// The program's lists: a platform list view with owner data showing a
// vector of record indices that belongs to its screen (or to the search
// worker), each row's title asked for only when the row is drawn. With
// paging the items come in pages of a fixed size, numbered 1, 2, 3 ... in a
// narrow first column, with a last row "More..." leading to the next page;
// the digit keys choose rows, star and pound go back a page and to the end.
// Every choice reaches the screen as one NM_CLICK notification, however it
// was made.
//
// The items may grow on the search worker while the list draws: every read
// of their size or of an element takes the lock when one was given, and
// ItemCountChanged only posts (the worker must never wait for this thread).
#pragma once

#include "platform/kernel/Sync.h"
#include "platform/ui/WindowImpl.h"
#include "platform/ui/controls/ListView.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CHLListViewCtrl : public plat::CWindowImpl {
public:
    // What GetItemText shows for a record index: the open database's record
    // title. The application installs it; without one, titles are empty.
    using TitleSource = std::function<std::u16string(std::uint32_t record)>;
    static void SetTitleSource(TitleSource source);

    // Messages the control posts to itself.
    static constexpr plat::UINT kCountChangedMessage = plat::WM_APP + 0x101;

    CHLListViewCtrl() = default;
    ~CHLListViewCtrl() override;

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;

    // A child with res::kChildStyle unless one is given.
    plat::Hwnd Create(plat::Hwnd parent, const plat::RECT& rect, plat::DWORD style = 0, int id = 0);

    void SetPaging(bool on, int pageSize);
    void SetItems(std::vector<std::uint32_t>* items, plat::CRITICAL_SECTION* lock);
    void ShowPage(int p);
    int GetPage() const { return page; }
    bool IsPaging() const { return paging; }
    int GetPageSize() const { return pageSize; }
    // The selected item counted over all pages, -1 for none.
    int GetSelection();
    void SelectItem(int index);
    // From any thread: the items grew (or shrank); the row count follows on
    // the user-interface thread.
    void ItemCountChanged();
    std::u16string GetItemText(int index);
    // Number of items (under the lock); whether an items array is set.
    int ItemCount();
    bool HasItems() const { return items != nullptr; }
    void FitColumns();

    // Receiver of the notifications; none means the parent.
    plat::Hwnd target;

private:
    int RowsOfPage(int p);
    plat::Hwnd Receiver();
    void PostChoice(int item);
    void PostBack();
    void PostKillFocus();
    void ApplyCountChange();
    bool OnKeyDown(plat::UINT vk);
    bool OnNotify(plat::NMHDR* header, plat::LRESULT& result);
    int SelectedRow();
    // Whether the client point lies on the "More..." row of the page shown.
    bool OnMoreRow(plat::LPARAM point);
    void NextPage();

    std::vector<std::uint32_t>* items = nullptr;
    plat::CRITICAL_SECTION* lock = nullptr;
    bool paging = false;
    int pageSize = 0;
    int page = 0;
    bool morePressed = false; // the stylus went down on "More..."
    std::atomic<bool> countChangePending{false};
    char16_t textBuffer[256] = {};
};
