// A text label that draws its text in its own font and colour and keeps its
// width fitted to the text: a right-aligned label keeps its right edge, any
// other its left edge; a centred one never changes size.
//
// The fitted width never passes the label's box: the width it was given
// (by its template, its creator, or a later move), which a resize from
// outside widens or narrows by the change it makes. So a long text stays
// inside the box, cut or ended with an ellipsis (SS_ENDELLIPSIS) there,
// and a layout that widens the label widens the box, not the fitted text.
#pragma once

#include "platform/gfx/GdiTypes.h"
#include "platform/ui/WindowImpl.h"

#include <string_view>

class CHLStatic : public plat::CWindowImpl {
public:
    CHLStatic();
    ~CHLStatic() override;

    plat::BOOL ProcessWindowMessage(plat::Hwnd hwnd, plat::UINT message, plat::WPARAM wParam,
                                    plat::LPARAM lParam, plat::LRESULT& result) override;

    plat::Hwnd Create(plat::Hwnd parent, const plat::RECT& rect, std::u16string_view text,
                      plat::DWORD style = 0, int id = 0);
    void SetText(std::u16string_view text);
    enum class Weight { Normal, Bold };
    enum class Underlined { No, Yes };
    // "HL Palm" of ScaleForScreen(4) + extraHeight pixels; the old font goes.
    void SetLabelFont(Weight weight, int extraHeight, Underlined underline, plat::COLORREF colour);
    void AutoSize();
    // Grows the label downwards to the height of a line of its text in its
    // font, for a font taller than the template made the label; never
    // shrinks it.
    void FitHeight();

    plat::Hfont GetFont() const { return font; }
    plat::COLORREF GetColour() const { return colour; }
    void SetColour(plat::COLORREF c) { colour = c; }
    bool autoSize = true;

private:
    void Paint(plat::Hwnd hwnd);
    void Resized(int width);

    int boxWidth = -1;   // -1 until the first fit
    int fittedWidth = 0; // the width the last fit gave the window
    bool fitting = false;
    plat::Hfont font;
    plat::LOGFONTW logfont;
    plat::COLORREF colour = 0;
};
