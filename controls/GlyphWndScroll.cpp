// The content view's movement: the scroll bar, smooth scrolling for the
// keys, stepping through links, the stylus and the wheel.
#include "content/FontTable.h"
#include "content/GlyphLRBox.h"
#include "content/GlyphWrappableBox.h"
#include "controls/GlyphWnd.h"
#include "platform/gfx/Rect.h"
#include "platform/kernel/Thread.h"
#include "platform/ui/Display.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <thread>
#include <unordered_map>

using namespace plat;

namespace {

constexpr int kMargin = 2;
constexpr int kWheelLines = 3;

// On a display that shows frames, a keyboard scroll of any distance lasts
// about this long after its first frame, one frame at most longer, and
// presents no faster than one frame per interval.
constexpr auto kSmoothDuration = std::chrono::milliseconds(100);
constexpr auto kFrameInterval = std::chrono::microseconds(8333);

using Visit = std::function<bool(Glyph::Glyph*, const RECT&)>;

// The leaves of a subtree with their rectangles, in reading order, placed
// as the boxes place them (rows stack, columns follow the column rule,
// flows wrap), until visit returns true.
bool VisitLeaves(Glyph::Glyph* glyph, int x, int y, const Visit& visit) {
    if (auto* flow = dynamic_cast<Glyph::WrappableBox*>(glyph))
        return flow->VisitPlaced(x, y, INT_MIN, INT_MAX, visit);
    if (dynamic_cast<Glyph::LRBox*>(glyph)) {
        int running = x;
        for (Glyph::Glyph* child : glyph->children) {
            const int left = child->fixedX > 0 ? child->fixedX : running;
            if (VisitLeaves(child, left, y, visit))
                return true;
            running = left + child->GetSize().cx;
        }
        return false;
    }
    if (dynamic_cast<Glyph::TBBox*>(glyph)) {
        int top = y;
        for (Glyph::Glyph* child : glyph->children) {
            if (VisitLeaves(child, x, top, visit))
                return true;
            top += child->GetSize().cy;
        }
        return false;
    }
    const SIZE s = glyph->GetSize();
    return visit(glyph, RECT{x, y, x + s.cx, y + s.cy});
}

// The list font's height: a line of the lists, and what a wheel notch
// scrolls three of.
int WheelLine() {
    return std::abs(ListFontDescription(ClearType::Off).lfHeight);
}

} // namespace

bool GlyphWnd::ScrollRange(SCROLLINFO& info) const {
    if (!m_hWnd || !(GetWindowLongW(m_hWnd, GWL_STYLE) & WS_VSCROLL))
        return false;
    info.fMask = SIF_ALL;
    return GetScrollInfo(m_hWnd, SB_VERT, &info) != FALSE;
}

void GlyphWnd::ScrollTo(int position) {
    if (position == scrollPos)
        return;
    ScrollWindowEx(m_hWnd, 0, scrollPos - position, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    scrollPos = position;
    SetScrollPos(m_hWnd, SB_VERT, position, TRUE);
    UpdateWindow(m_hWnd);
}

void GlyphWnd::OnVScroll(WORD request) {
    SCROLLINFO info;
    if (!ScrollRange(info))
        return; // no bar, nothing to move
    const int page = int(info.nPage);
    int position = scrollPos;
    switch (request) {
    case SB_LINEUP:
        position = scrollPos - 1;
        break;
    case SB_LINEDOWN:
        position = scrollPos + 1;
        break;
    case SB_PAGEUP:
        position = scrollPos - page;
        break;
    case SB_PAGEDOWN:
        position = scrollPos + page - page / 4;
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        position = info.nTrackPos;
        break;
    case SB_TOP:
        position = 0;
        break;
    case SB_BOTTOM:
        position = info.nMax - page;
        break;
    default:
        break;
    }
    if (position < 0)
        position = 0;
    position = std::min(position, info.nMax - page);
    ScrollTo(position);
    if (request == SB_PAGEUP || request == SB_PAGEDOWN || request == SB_TOP || request == SB_BOTTOM)
        RenderBuffer(scrollPos, false);
}

void GlyphWnd::ScrollToPosition(int y) {
    SCROLLINFO info;
    if (!ScrollRange(info))
        return;
    ScrollTo(std::clamp(y, 0, std::max(0, info.nMax - int(info.nPage))));
}

void GlyphWnd::SmoothScrollTo(int target) {
    using Clock = std::chrono::steady_clock;
    const HANDLE self = GetCurrentThread();
    const int priority = GetThreadPriority(self);
    SetThreadPriority(self, THREAD_PRIORITY_ABOVE_NORMAL);
    SetScrollPos(m_hWnd, SB_VERT, target, TRUE);
    smoothScrolling = true;

    // Each step moves the view one pixel. Where frames are only memory
    // every step is painted at once; where a person watches, the steps of
    // one frame are painted together, as many as the time since the first
    // frame asks for, so that a long scroll ends as soon as a short one.
    const Display* display = GetDisplay();
    const bool animate = display && display->AnimatesFrames();
    const int step = target < scrollPos ? -1 : 1;
    const int distance = std::abs(target - scrollPos);
    int moved = 0;
    Clock::time_point start;
    Clock::time_point frame;
    while (scrollPos != target) {
        int steps = 1;
        if (animate && moved > 0) {
            std::this_thread::sleep_until(frame + kFrameInterval);
            const auto elapsed = std::min<Clock::duration>(Clock::now() - start, kSmoothDuration);
            const int due = 1 + int(std::int64_t(distance - 1) * elapsed.count() /
                                    Clock::duration(kSmoothDuration).count());
            steps = std::max(1, due - moved);
        }
        int taken = 0;
        for (; taken < steps && scrollPos != target; ++taken)
            scrollPos += step;
        moved += taken;
        ScrollWindowEx(m_hWnd, 0, -step * taken, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
        UpdateWindow(m_hWnd);
        frame = Clock::now();
        if (moved == taken)
            start = frame;
    }

    smoothScrolling = false;
    SetThreadPriority(self, priority);
    RenderBuffer(scrollPos, false);
}

bool GlyphWnd::ScrollForward() {
    if (NextLink())
        return true;
    if (contentSize.cy <= clientRect.bottom - clientRect.top)
        return false;
    SCROLLINFO info;
    if (!ScrollRange(info))
        return false;
    const int page = int(info.nPage);
    if (info.nPos >= info.nMax - page)
        return false; // already at the bottom
    const int target = std::min(info.nMax - page, scrollPos + page - page / 5);
    if (target != scrollPos)
        SmoothScrollTo(target);
    return true;
}

bool GlyphWnd::ScrollBackward() {
    if (PrevLink())
        return true;
    if (contentSize.cy <= clientRect.bottom - clientRect.top)
        return false;
    SCROLLINFO info;
    if (!ScrollRange(info) || info.nPos == 0)
        return false;
    const int target = std::max(0, scrollPos - int(info.nPage));
    if (target != scrollPos)
        SmoothScrollTo(target);
    return true;
}

void GlyphWnd::PlaceLinks() {
    linkPlacesValid = true;
    const auto& links = model.Links();
    linkPlaces.assign(links.size(), LinkPlace{});
    Glyph::TBBox* root = model.Root();
    if (!root || links.empty())
        return;
    std::unordered_map<const Glyph::Glyph*, std::size_t> owner;
    for (std::size_t i = 0; i < links.size(); ++i)
        for (const Glyph::Glyph* glyph : links[i]->glyphs)
            owner.emplace(glyph, i);
    VisitLeaves(root, kMargin, 0, [&](Glyph::Glyph* glyph, const RECT& rect) {
        if (!glyph->link)
            return false;
        const auto found = owner.find(glyph);
        if (found == owner.end())
            return false;
        LinkPlace& place = linkPlaces[found->second];
        if (glyph == links[found->second]->GetGlyph(0)) {
            place.hasFirst = true;
            place.first = rect;
        }
        if (!place.hasAny) {
            place.all = rect;
            place.hasAny = true;
        } else {
            place.all.left = std::min(place.all.left, rect.left);
            place.all.top = std::min(place.all.top, rect.top);
            place.all.right = std::max(place.all.right, rect.right);
            place.all.bottom = std::max(place.all.bottom, rect.bottom);
        }
        return false;
    });
}

bool GlyphWnd::ComputeLinkRect() {
    if (!focus || *focus >= model.Links().size())
        return false;
    if (!model.Links()[*focus]->GetGlyph(0))
        return false;
    if (!linkPlacesValid)
        PlaceLinks();
    const LinkPlace& place = linkPlaces[*focus];
    const RECT visible{clientRect.left, clientRect.top + scrollPos, clientRect.right,
                       clientRect.bottom + scrollPos};
    RECT common;
    // Only the first glyph decides: a link that begins above the view is
    // passed over even when its later lines show.
    if (!place.hasFirst || !IntersectRect(&common, &place.first, &visible))
        return false;
    focusRect = place.all;
    return true;
}

bool GlyphWnd::NextLink() {
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, TRUE);
    const std::size_t count = model.Links().size();
    focus = focus ? *focus + 1 : 0;
    while (true) {
        if (*focus >= count) {
            focus.reset();
            return false;
        }
        if (ComputeLinkRect())
            return true;
        ++*focus;
    }
}

bool GlyphWnd::PrevLink() {
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, TRUE);
    const std::size_t count = model.Links().size();
    if (count == 0 || focus == std::size_t(0)) {
        focus.reset();
        return false;
    }
    while (true) {
        focus = focus ? *focus - 1 : count - 1;
        if (ComputeLinkRect())
            return true;
        if (*focus == 0)
            break;
    }
    focus.reset();
    return false;
}

bool GlyphWnd::FocusLink(std::size_t index) {
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, TRUE);
    focus = index;
    if (ComputeLinkRect())
        return true;
    focus.reset();
    return false;
}

bool GlyphWnd::ActivateFocusedLink() {
    if (!focus || *focus >= model.Links().size())
        return false;
    model.Links()[*focus]->Activate();
    return true;
}

bool GlyphWnd::OnWheel(int delta) {
    SCROLLINFO info;
    if (!ScrollRange(info))
        return false;
    // Notches are counted whole; what is left of a fine-grained wheel waits
    // for the rest of its notch, unless the wheel turns back.
    if ((wheelRemainder > 0 && delta < 0) || (wheelRemainder < 0 && delta > 0))
        wheelRemainder = 0;
    wheelRemainder += delta;
    const int notches = wheelRemainder / WHEEL_DELTA;
    wheelRemainder -= notches * WHEEL_DELTA;
    if (notches == 0)
        return true;
    const std::int64_t wanted = std::int64_t(scrollPos) - std::int64_t(notches) * kWheelLines * WheelLine();
    const int limit = std::max(0, info.nMax - int(info.nPage));
    ScrollTo(int(std::clamp<std::int64_t>(wanted, 0, limit)));
    return true;
}

void GlyphWnd::OnPenDown(LPARAM lParam) {
    penDownX = LOWORD(lParam);
    lastPenY = HIWORD(lParam);
    const POINT pt{penDownX, lastPenY};
    Glyph::TBBox* root = model.Root();
    pressed = root ? root->HitTest(kMargin, -scrollPos, pt) : nullptr;
}

void GlyphWnd::OnPenMove(WPARAM wParam, LPARAM lParam) {
    if (!(wParam & MK_LBUTTON))
        return;
    SCROLLINFO info;
    if (!ScrollRange(info))
        return;
    const int penY = HIWORD(lParam);
    int position = lastPenY - penY + scrollPos;
    if (position < 0)
        position = 0;
    position = std::min(position, info.nMax - int(info.nPage));
    if (position == scrollPos)
        return;
    ScrollTo(position);
    lastPenY = penY;
}

void GlyphWnd::OnPenUp(LPARAM lParam) {
    const POINT pt{LOWORD(lParam), HIWORD(lParam)};
    Glyph::TBBox* root = model.Root();
    Glyph::Glyph* hit = root ? root->HitTest(kMargin, -scrollPos, pt) : nullptr;
    Glyph::Link* link = hit && hit == pressed ? hit->link : nullptr;
    pressed = nullptr;
    if (link)
        link->Activate(); // may show another record in this view
    RenderBuffer(scrollPos, false);
}
