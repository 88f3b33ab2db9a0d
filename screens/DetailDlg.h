// The screen that shows one entry chosen in the record list: a content view
// filling the screen, the left and right keys stepping through the list's
// entries, and the link handler of its content (footnotes open a pop-up,
// record links replace the entry in place, category links leave for the
// record list). Ctrl+C copies the entry's text, Ctrl+F opens Search.
#pragma once

#include "app/BaseDlg.h"
#include "content/LinkHandler.h"
#include "controls/GlyphWnd.h"

#include <cstdint>
#include <vector>

class CDetailDlg : public CBaseDlg, public Glyph::LinkHandler {
public:
    // `records` is the record list's vector; it outlives this screen.
    CDetailDlg(std::vector<std::uint32_t>& records, int position);
    ~CDetailDlg() override;

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;
    plat::BOOL PreTranslateMessage(plat::MSG* msg) override;
    void ApplyViewOptions() override;

    void PrevRecord();
    void NextRecord();

    void ShowFootnote(std::uint32_t record) override;
    void JumpToRecord(std::uint32_t record) override;
    void JumpToCategory(std::uint32_t category) override;

    GlyphWnd view;
    bool loaded = false;
    std::vector<std::uint32_t>& records;
    int position;

private:
    void ShowPosition();
    // Handles a key-down for the screen or a child; true when consumed.
    bool OnKeyDown(plat::UINT key);
};

// Takes the messages for `window` (and its children) out of the queue until
// a WM_PAINT has been taken or none is left, so that key repeats that piled
// up during a smooth scroll are dropped.
void DiscardWaitingMessages(plat::Hwnd window);

// The copy and search shortcuts the reading screens share; true when the
// key (with Ctrl held) is one of them.
bool IsCopyShortcut(plat::UINT key);
bool IsSearchShortcut(plat::UINT key);
void CopyViewText(const GlyphWnd& view);
