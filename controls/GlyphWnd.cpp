// The content view's load, layout and paint: the record's tree, the back
// buffer kept around the scroll position, and painting from it.
#include "controls/GlyphWnd.h"

#include "content/CharacterCache.h"
#include "content/FontTable.h"
#include "content/GlyphCharacter.h"
#include "content/GlyphWrappableBox.h"
#include "content/Report.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/TextOut.h"
#include "platform/kernel/LastError.h"
#include "platform/ui/Describe.h"
#include "store/PdbFile.h"

#include <algorithm>

using namespace plat;

namespace {

constexpr int kMargin = 2; // the root is placed at x = 2
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr int kBandRows = 64; // about 100 KB of buffer at 192 dpi: stays in the cache

GlyphWnd::DatabaseSource& Source() {
    static GlyphWnd::DatabaseSource source;
    return source;
}

// The database as it is now; none when nothing is open.
const CPdbFile* OpenDatabase() {
    const CPdbFile* db = Source() ? Source()() : nullptr;
    return db && db->IsOpen() ? db : nullptr;
}

class WaitCursor {
public:
    WaitCursor() : previous(SetCursor(LoadCursorW(Hinstance(), IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(previous); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    Hcursor previous;
};

void FillWhite(Hdc dc, const RECT& rect) {
    const COLORREF old = SetBkColor(dc, kWhite);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, u"", 0, nullptr);
    SetBkColor(dc, old);
}

// Lays the root out for width, as its Layout does, but stops once the rows
// laid out are taller than height: the rest would be laid out again for the
// narrower client a scroll bar leaves. True when it stopped there.
bool LayoutOverflows(Glyph::TBBox& root, int width, int height) {
    long long tall = 0;
    for (Glyph::Glyph* row : root.children) {
        row->Layout(width);
        tall += row->GetSize().cy;
        if (tall > height)
            return true;
    }
    return false;
}

ContentModel::Sources MakeSources(Glyph::LinkHandler* handler) {
    ContentModel::Sources sources;
    sources.records = [](std::uint32_t index, std::uint8_t* kind,
                         std::uint32_t* size) -> const std::uint8_t* {
        const CPdbFile* db = OpenDatabase();
        return db ? db->GetRecord(index, kind, size) : nullptr;
    };
    sources.fonts = &FontTable::Get();
    sources.characters = &CharacterCache::Get();
    sources.handler = handler;
    return sources;
}

} // namespace

GlyphWnd::GlyphWnd(Glyph::LinkHandler* h) : handler(h), model(MakeSources(h)) {}

GlyphWnd::~GlyphWnd() {
    ClearContent();
    DeleteBuffer();
}

void GlyphWnd::SetDatabaseSource(DatabaseSource source) {
    Source() = std::move(source);
}

BOOL GlyphWnd::Attach(Hwnd control) {
    if (!CWindowImpl::Attach(control))
        return FALSE;
    GetWindowRect(control, &windowRect);
    return TRUE;
}

BOOL GlyphWnd::ProcessWindowMessage(Hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_VSCROLL:
        OnVScroll(LOWORD(wParam));
        break;
    case WM_PAINT:
        Paint();
        break;
    case WM_WINDOWPOSCHANGED:
        DefWindowProc(message, wParam, lParam);
        if (lParam)
            OnWindowPosChanged(*reinterpret_cast<const WINDOWPOS*>(lParam));
        break;
    case WM_LBUTTONDOWN:
        OnPenDown(lParam);
        break;
    case WM_LBUTTONUP:
        OnPenUp(lParam);
        break;
    case WM_MOUSEMOVE:
        OnPenMove(wParam, lParam);
        break;
    case WM_MOUSEWHEEL:
        // Without a bar the wheel is the previous procedure's.
        if (!OnWheel(short(HIWORD(wParam))))
            return FALSE;
        break;
    case WM_PLAT_DESCRIBE:
        result = DefWindowProc(message, wParam, lParam);
        if (lParam)
            *reinterpret_cast<std::string*>(lParam) += Describe();
        return TRUE;
    default:
        return FALSE;
    }
    result = 0;
    return TRUE;
}

void GlyphWnd::ShowRecord(std::uint32_t index) {
    const WaitCursor wait;
    scrollPos = 0;
    record = index;
    LoadRecord();
    Relayout();
}

void GlyphWnd::ReloadWithFreshCaches() {
    const WaitCursor wait;
    // The tree goes before the fonts and characters it points at.
    ClearContent();
    model.ClearWithCaches();
    LoadRecord();
    Relayout();
}

void GlyphWnd::ClearContent() {
    model.Clear();
    focus.reset();
    pressed = nullptr;
    linkPlaces.clear();
    linkPlacesValid = false;
}

void GlyphWnd::LoadRecord() {
    const CPdbFile* db = OpenDatabase();
    FontTable& fonts = FontTable::Get();
    const std::uint8_t* table = nullptr;
    std::uint32_t tableSize = 0;
    if (db) {
        const CAppInfo* info = db->GetAppInfo();
        if (info && info->GetFontTable() != 0)
            table = db->GetRecord(info->GetFontTable(), nullptr, &tableSize);
    }
    if (table)
        fonts.SetFontRecord(table, tableSize);
    else
        fonts.UseBuiltInTable();

    ClearContent();
    std::uint8_t kind = 0;
    std::uint32_t size = 0;
    const std::uint8_t* bytes = db ? db->GetRecord(record, &kind, &size) : nullptr;
    if (!bytes)
        return;
    model.Build(kind, bytes, size);
    focus.reset();
}

void GlyphWnd::Relayout() {
    scrollPos = 0;
    linkPlacesValid = false;
    rowTops.assign(1, 0); // nothing is drawn from a tree not laid out
    if (!m_hWnd)
        return;
    SetWindowLongW(m_hWnd, GWL_STYLE, GetWindowLongW(m_hWnd, GWL_STYLE) & ~LONG_PTR(WS_VSCROLL));
    GetClientRect(m_hWnd, &clientRect);
    Glyph::TBBox* root = model.Root();
    if (!root) {
        contentSize = {};
        if (memoryDc)
            FillWhite(memoryDc, RECT{0, 0, bufferWidth, bufferHeight});
        InvalidateRect(m_hWnd, nullptr, TRUE);
        return;
    }
    if (LayoutOverflows(*root, clientRect.right - kMargin, clientRect.bottom)) {
        SetWindowLongW(m_hWnd, GWL_STYLE, GetWindowLongW(m_hWnd, GWL_STYLE) | WS_VSCROLL);
        // The bar narrowed the client area.
        GetClientRect(m_hWnd, &clientRect);
        root->Layout(clientRect.right - kMargin);
        contentSize = root->GetSize();
        SCROLLINFO info;
        info.fMask = SIF_ALL;
        info.nMin = 0;
        info.nMax = contentSize.cy;
        info.nPage = UINT(std::max<LONG>(clientRect.bottom, 0));
        info.nPos = 0;
        SetScrollInfo(m_hWnd, SB_VERT, &info, TRUE);
    } else {
        contentSize = root->GetSize();
    }
    for (Glyph::Glyph* row : root->children)
        rowTops.push_back(rowTops.back() + row->GetSize().cy);
    // Nothing right of the client area is ever copied, so the buffer is as
    // wide as the client however wide the content is.
    bufferWidth = clientRect.right;
    bufferHeight = 3 * clientRect.bottom;
    CreateBuffer();
    RenderBuffer(0, true);
    InvalidateRect(m_hWnd, nullptr, TRUE);
}

void GlyphWnd::DeleteBuffer() {
    if (memoryDc) {
        if (previousBitmap)
            SelectObject(memoryDc, previousBitmap);
        DeleteDC(memoryDc);
    }
    if (backBuffer)
        DeleteObject(backBuffer);
    memoryDc = Hdc();
    backBuffer = Hbitmap();
    previousBitmap = Hgdiobj();
}

void GlyphWnd::CreateBuffer() {
    // A buffer of the same size is kept: every relayout draws all of it.
    if (memoryDc && bufferSize.cx == bufferWidth && bufferSize.cy == bufferHeight)
        return;
    DeleteBuffer();
    if (bufferWidth <= 0 || bufferHeight <= 0)
        return; // an empty view has nothing to keep
    const Hdc screen = GetDC(Hwnd());
    const Hdc dc = CreateCompatibleDC(screen);
    if (!dc) {
        const DWORD error = GetLastError();
        ReleaseDC(Hwnd(), screen);
        content::ReportFailure({content::Failure::SystemCall, error, u"GlyphWnd::CreateCompatibleDC"});
        return;
    }
    const Hbitmap bitmap = CreateCompatibleBitmap(screen, bufferWidth, bufferHeight);
    const DWORD error = GetLastError();
    ReleaseDC(Hwnd(), screen);
    if (!bitmap) {
        DeleteDC(dc);
        content::ReportFailure({content::Failure::SystemCall, error, u"GlyphWnd::CreateCompatibleBitmap"});
        return;
    }
    memoryDc = dc;
    backBuffer = bitmap;
    bufferSize = {bufferWidth, bufferHeight};
    previousBitmap = SelectObject(memoryDc, backBuffer);
}

void GlyphWnd::RenderBuffer(int position, bool forced) {
    Glyph::TBBox* root = model.Root();
    if (!memoryDc || !root)
        return;
    int top = position - clientRect.bottom;
    if (top + bufferHeight > contentSize.cy)
        top = contentSize.cy - bufferHeight;
    if (top < 0)
        top = 0;
    if (top == bufferTop && !forced)
        return;
    bufferTop = top;
    // What the root's Draw does, from the first row that reaches the buffer
    // on (the rows' tops are known since the layout), a band of rows at a
    // time: each band is made white just before it is drawn, while its
    // pixels are still in the cache.
    const RECT all{0, 0, bufferWidth, bufferHeight};
    const auto& rows = root->children;
    const std::size_t count = std::min(rows.size(), rowTops.size() - 1);
    std::size_t i = std::size_t(std::upper_bound(rowTops.begin() + 1, rowTops.begin() + 1 + count, top) -
                                (rowTops.begin() + 1));
    int white = 0; // buffer rows above this are white
    while (i < count && rowTops[i] - top < bufferHeight) {
        const int bandTop = rowTops[i] - top;
        std::size_t j = i;
        do
            ++j;
        while (j < count && rowTops[j] - top < bufferHeight && rowTops[j + 1] - top - bandTop <= kBandRows);
        const int bandBottom = std::min(rowTops[j] - top, bufferHeight);
        if (bandBottom > white) {
            FillWhite(memoryDc, RECT{0, white, bufferWidth, bandBottom});
            white = bandBottom;
        }
        for (; i < j; ++i)
            rows[i]->Draw(memoryDc, kMargin, rowTops[i] - top, all);
    }
    if (white < bufferHeight)
        FillWhite(memoryDc, RECT{0, white, bufferWidth, bufferHeight});
}

void GlyphWnd::Paint() {
    PAINTSTRUCT ps;
    const Hdc dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    RECT client;
    GetClientRect(m_hWnd, &client);
    if (memoryDc && model.Root()) {
        RECT r;
        if (!GetUpdateRect(m_hWnd, &r, FALSE))
            r = client;
        if (scrollPos + r.top < bufferTop || scrollPos + r.bottom > bufferTop + bufferHeight)
            RenderBuffer(scrollPos, false);
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, memoryDc, r.left,
               scrollPos - bufferTop + r.top, SRCCOPY);
    } else {
        FillWhite(dc, client);
    }
    if (focus) {
        const Hpen pen = CreatePen(PS_SOLID, 2, 0);
        const Hgdiobj oldPen = SelectObject(dc, pen);
        const Hgdiobj oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, focusRect.left, focusRect.top - scrollPos, focusRect.right,
                  focusRect.bottom - scrollPos);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    EndPaint(m_hWnd, &ps);
}

void GlyphWnd::OnWindowPosChanged(const WINDOWPOS& pos) {
    if (pos.flags & SWP_NOSIZE)
        return;
    if (pos.cx == windowRect.right - windowRect.left && pos.cy == windowRect.bottom - windowRect.top)
        return;
    const WaitCursor wait;
    if (!(pos.flags & SWP_NOMOVE)) {
        windowRect.left = pos.x;
        windowRect.top = pos.y;
    }
    windowRect.right = windowRect.left + pos.cx;
    windowRect.bottom = windowRect.top + pos.cy;
    Relayout();
}

std::u16string GlyphWnd::PlainText() const {
    std::u16string text;
    Glyph::TBBox* root = const_cast<ContentModel&>(model).Root();
    if (!root)
        return text;
    // A line of pictures alone has no text; the space a wrapped line ends
    // with is not part of what it shows.
    auto endLine = [&text](bool hasText) {
        if (!hasText)
            return;
        while (!text.empty() && text.back() == u' ')
            text.pop_back();
        text += u'\n';
    };
    auto flowText = [&](const Glyph::Glyph* box) {
        const auto* flow = dynamic_cast<const Glyph::WrappableBox*>(box);
        if (!flow)
            return;
        std::size_t line = 0;
        bool hasText = false;
        for (std::size_t i = 0; i < flow->children.size(); ++i) {
            if (const auto* c = dynamic_cast<const Glyph::Character*>(flow->children[i])) {
                text += c->ch;
                hasText = true;
            }
            if (line < flow->lineEnds.size() && flow->lineEnds[line] == i) {
                endLine(hasText);
                hasText = false;
                ++line;
            }
        }
        endLine(hasText);
    };
    for (const Glyph::Glyph* child : root->children) {
        if (dynamic_cast<const Glyph::WrappableBox*>(child)) {
            flowText(child);
            continue;
        }
        for (const Glyph::Glyph* flow : child->children)
            flowText(flow);
    }
    return text;
}

std::string GlyphWnd::Describe() const {
    std::string out = ",\"view\":{";
    auto add = [&out](const char* name, const std::string& value, bool first = false) {
        if (!first)
            out += ',';
        out += '"';
        out += name;
        out += "\":";
        out += value;
    };
    auto pair = [](long a, long b) { return "[" + std::to_string(a) + "," + std::to_string(b) + "]"; };
    add("record", std::to_string(record), true);
    add("scroll", std::to_string(scrollPos));
    add("content", pair(contentSize.cx, contentSize.cy));
    add("client", pair(clientRect.right - clientRect.left, clientRect.bottom - clientRect.top));
    add("bufferTop", std::to_string(bufferTop));
    SCROLLINFO info;
    if (!ScrollRange(info))
        info = SCROLLINFO{};
    add("range", "[" + std::to_string(info.nMin) + "," + std::to_string(info.nMax) + "," +
                     std::to_string(info.nPage) + "]");
    add("focus", focus ? std::to_string(*focus) : "null");
    add("focusRect", focus
                         ? "[" + std::to_string(focusRect.left) + "," + std::to_string(focusRect.top) + "," +
                               std::to_string(focusRect.right) + "," + std::to_string(focusRect.bottom) + "]"
                         : "null");
    add("links", std::to_string(model.Links().size()));
    add("scrolling", smoothScrolling ? "true" : "false");
    out += '}';
    return out;
}
