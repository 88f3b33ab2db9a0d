// The cross-reference pop-up: a modal window over the detail screen (or over
// another pop-up) that shows one record in its own content view, drops a
// shadow, and nests when its own lookup links are followed, each level 4
// pixels further right and down. A category link closes every pop-up on the
// way to the record list.
#pragma once

#include "app/BaseDlg.h"
#include "content/LinkHandler.h"
#include "controls/GlyphWnd.h"
#include "controls/ShadowWnd.h"

#include <cstdint>

class CFootNoteDlg : public CBaseDlg, public Glyph::LinkHandler {
public:
    CFootNoteDlg(Glyph::LinkHandler* parent, std::uint32_t record);
    ~CFootNoteDlg() override;

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;

    void ShowFootnote(std::uint32_t record) override;
    void JumpToRecord(std::uint32_t record) override;
    void JumpToCategory(std::uint32_t category) override;

    // The pop-ups that exist now: the nesting depth.
    static int Count();

    GlyphWnd view;
    std::uint32_t record;
    Glyph::LinkHandler* parentHandler;
    CShadowWnd shadow;

private:
    void OnInitDialog();
    bool OnKeyDown(plat::UINT key);
};
