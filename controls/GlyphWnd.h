// The content view: shows the body of one record of the open database. It
// takes over a static control of a dialog, builds the record's glyph tree,
// lays it out for its width, paints it through a back buffer three client
// heights tall kept around the scroll position, scrolls it with the scroll
// bar, the stylus, the wheel and the keys, and steps through the record's
// links with the keys.
//
// Content coordinates have their origin at the top-left of the laid-out
// record with the view's 2-pixel left margin included: the root is placed at
// (2, 0). The scroll position is the content y at the top of the client area.
//
// The back buffer is as wide as the client area (nothing right of it is ever
// copied to the screen), so hostile content cannot make it grow beyond three
// screens. User-interface thread only.
#pragma once

#include "content/ContentModel.h"
#include "platform/ui/Paint.h"
#include "platform/ui/WindowImpl.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class CPdbFile;

namespace Glyph {
class Glyph;
class LinkHandler;
} // namespace Glyph

class GlyphWnd : public plat::CWindowImpl {
public:
    // The database whose records the view shows; the view never keeps a
    // closed database's font table.
    using DatabaseSource = std::function<const CPdbFile*()>;

    explicit GlyphWnd(Glyph::LinkHandler* handler);
    ~GlyphWnd() override;

    // Where records come from (the application's open database by default
    // when the program installs it; tests point it at their own file).
    static void SetDatabaseSource(DatabaseSource source);

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;

    // Takes over the control; the owning dialog calls it in WM_INITDIALOG.
    plat::BOOL Attach(plat::Hwnd control);

    // Shows a record from its top.
    void ShowRecord(std::uint32_t record);
    // Rebuilds after the font settings changed: tree first, then the fonts
    // and the characters measured in them.
    void ReloadWithFreshCaches();

    // The down and up keys: false when the view could do nothing (the caller
    // may move to another record).
    bool ScrollForward();
    bool ScrollBackward();
    // The action key: false when no link has focus.
    bool ActivateFocusedLink();

    // The record's text in reading order, link texts as shown, for the
    // clipboard (lines end with "\n").
    std::u16string PlainText() const;

    // Moves the view to content y, kept within the scroll range, as a drag
    // of the scroll bar's thumb does: the buffer is drawn again only when
    // the rows shown leave it (the tool's renders start there).
    void ScrollToPosition(int y);
    // Gives link `index` (markup order) the focus as NextLink would: only
    // when its first glyph is visible; otherwise the focus is none and the
    // answer false.
    bool FocusLink(std::size_t index);

    // State, for dumps and tests.
    std::uint32_t Record() const { return record; }
    int ScrollPosition() const { return scrollPos; }
    int BufferTop() const { return bufferTop; }
    plat::SIZE ContentSize() const { return contentSize; }
    plat::SIZE BufferSize() const { return {bufferWidth, bufferHeight}; }
    std::optional<std::size_t> Focus() const { return focus; }
    const plat::RECT& FocusRect() const { return focusRect; }
    std::size_t LinkCount() const { return model.Links().size(); }
    // True while a smooth scroll is being animated.
    bool Scrolling() const { return smoothScrolling; }

private:
    // Where each link's glyphs lie in content coordinates after a layout:
    // its first glyph's rectangle (when the tree holds it) and the bounds of
    // all of them. Found in one walk of the tree instead of one per glyph.
    struct LinkPlace {
        bool hasFirst = false;
        plat::RECT first{};
        bool hasAny = false;
        plat::RECT all{};
    };

    void LoadRecord();
    void ClearContent();
    void Relayout();
    void CreateBuffer();
    void DeleteBuffer();
    void RenderBuffer(int position, bool forced);
    void Paint();
    void OnWindowPosChanged(const plat::WINDOWPOS& pos);
    std::string Describe() const;

    void OnVScroll(plat::WORD request);
    // Moves to a position already kept within the range, and paints at once.
    void ScrollTo(int position);
    // The scroll bar's range as SCROLLINFO gives it; false without a bar.
    bool ScrollRange(plat::SCROLLINFO& info) const;
    void SmoothScrollTo(int target);
    bool ComputeLinkRect();
    bool NextLink();
    bool PrevLink();
    void PlaceLinks();
    bool OnWheel(int delta);
    void OnPenDown(plat::LPARAM lParam);
    void OnPenMove(plat::WPARAM wParam, plat::LPARAM lParam);
    void OnPenUp(plat::LPARAM lParam);

    Glyph::LinkHandler* handler;
    ContentModel model;
    int scrollPos = 0;
    int bufferTop = 0;
    plat::RECT clientRect{};
    plat::RECT windowRect{};
    plat::Hdc memoryDc;
    plat::Hbitmap backBuffer;
    plat::Hgdiobj previousBitmap;
    plat::SIZE bufferSize{}; // of backBuffer
    plat::SIZE contentSize{};
    int bufferWidth = 0;
    int bufferHeight = 0;
    std::uint32_t record = 0;
    std::optional<std::size_t> focus;
    Glyph::Glyph* pressed = nullptr;
    int penDownX = 0;
    int lastPenY = 0;
    plat::RECT focusRect{};
    bool smoothScrolling = false;
    int wheelRemainder = 0;
    // Content y of each of the root's children after the layout, and of the
    // end of the last: rendering starts at the first child it needs.
    std::vector<int> rowTops{0};
    std::vector<LinkPlace> linkPlaces;
    bool linkPlacesValid = false;
};
