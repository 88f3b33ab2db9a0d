// What the built-in controls share: per-window state kept beside the window
// system (found by the generation-checked handle, dropped at WM_NCDESTROY),
// sizes scaled from 96 dpi, the font a control draws with, and the JSON
// pieces of the tool's dump. Internal to platform/ui/controls.
#pragma once

#include "platform/gfx/Dc.h"
#include "platform/gfx/GdiTypes.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Window.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace plat::controls {

// The state of one kind of control for each of its windows.
template<class State>
class StateMap {
public:
    State* Find(Hwnd hwnd) {
        auto it = map.find(hwnd);
        return it == map.end() ? nullptr : it->second.get();
    }
    State& Make(Hwnd hwnd) {
        auto& slot = map[hwnd];
        slot = std::make_unique<State>();
        return *slot;
    }
    void Drop(Hwnd hwnd) { map.erase(hwnd); }
    // The window's state for a message to its procedure: made at
    // WM_NCCREATE, dropped at WM_NCDESTROY (null from then on).
    State* ForMessage(Hwnd hwnd, UINT message) {
        if (message == WM_NCCREATE)
            return &Make(hwnd);
        if (message == WM_NCDESTROY) {
            Drop(hwnd);
            return nullptr;
        }
        return Find(hwnd);
    }

private:
    std::unordered_map<Hwnd, std::unique_ptr<State>> map;
};

// A control's WM_PAINT from BeginPaint to EndPaint, with its client
// rectangle; a font chosen with UseFont stays selected until the end, so no
// early return leaves it in the context or the paint unended.
class PaintScope {
public:
    explicit PaintScope(Hwnd hwnd);
    ~PaintScope();
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

    // The default GUI font stands in for none.
    void UseFont(Hfont font);

    PAINTSTRUCT ps;
    Hdc dc; // null: nothing to paint
    RECT client{};

private:
    Hwnd hwnd;
    Hgdiobj oldFont;
    bool fontChosen = false;
};

// A size given for a 96-dpi screen, on this screen's vertical resolution.
int Scaled(int v);

// The control's font, or the default GUI font when it has none.
Hfont FontOr(Hfont font);

// Height of a line of text in the font.
int LineHeight(Hfont font);

// Whether the point of a mouse message's lParam lies in the client area.
bool ClientContains(Hwnd hwnd, LPARAM lParam);

// Draws the inside edges of `r`, `width` wide.
void FrameEdges(Hdc dc, const RECT& r, Hbrush brush, int width);

// WM_SETTEXT for a control that shows its window text as it is.
LRESULT SetTextAndRepaint(Hwnd hwnd, WPARAM wParam, LPARAM lParam);

// Sends WM_COMMAND (id, code) with the control's window to its parent.
void NotifyParent(Hwnd control, WORD code);

// Appends `text` as a JSON string (quotes included).
void AppendJsonString(std::string& out, std::u16string_view text);

// Registers a class once; a class of that name already there is kept.
void RegisterControlClass(const char16_t* name, WNDPROC proc, UINT style = 0x0003);

// The top row a list's WM_VSCROLL request moves to, from its top row and the
// rows that show (the thumb's track position read from its bar); nothing
// for requests the list ignores. `bottom`: where SB_BOTTOM goes, and with
// nothing SB_TOP and SB_BOTTOM are ignored too.
std::optional<int> ListScrollTarget(Hwnd hwnd, WORD request, int top, int visible, std::optional<int> bottom);

} // namespace plat::controls
