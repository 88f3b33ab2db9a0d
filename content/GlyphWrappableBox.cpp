#include "content/GlyphWrappableBox.h"

#include "content/FontTable.h"
#include "content/GlyphCharacter.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/TextOut.h"

#include <algorithm>
#include <iterator>

namespace Glyph {

WrappableBox::WrappableBox(int a, int x) : Glyph(x), align(a) {}

WrappableBox::~WrappableBox() {
    lineEnds.clear();
    lineSizes.clear();
}

namespace {

// The width of the blanks at the end of children[start, end].
int EndingSpaces(const std::vector<Glyph*>& children, std::size_t start, std::size_t end) {
    int width = 0;
    for (std::size_t i = end + 1; i > start && children[i - 1]->Blank(); --i)
        width += children[i - 1]->GetSize().cx;
    return width;
}

} // namespace

void WrappableBox::Layout(int width) {
    sizeValid = false;
    availableWidth = width;
    lineEnds.clear();
    lineSizes.clear();
    lineSpaces.clear();
    const std::size_t count = children.size();
    std::size_t i = 0;
    while (i < count) {
        const std::size_t start = i;
        int lineWidth = 0, lineHeight = 0;
        bool hasBreak = false;
        std::size_t breakAt = 0;
        plat::SIZE breakSize{};
        bool ended = false;
        for (; i < count; ++i) {
            const plat::SIZE s = SizeOf(children[i]);
            if (lineWidth + s.cx <= width) {
                lineWidth += s.cx;
                lineHeight = std::max(lineHeight, s.cy);
                if (children[i]->breakAfter) {
                    hasBreak = true;
                    breakAt = i;
                    breakSize = {lineWidth, lineHeight};
                }
                continue;
            }
            std::size_t last;
            plat::SIZE size;
            if (hasBreak) {
                last = breakAt;
                size = breakSize;
            } else if (i == start) {
                last = i; // alone and too wide: it overflows rather than vanish
                size = {lineWidth + s.cx, std::max(lineHeight, s.cy)};
            } else {
                last = i - 1;
                size = {lineWidth, lineHeight};
            }
            lineEnds.push_back(last);
            lineSizes.push_back(size);
            lineSpaces.push_back(EndingSpaces(children, start, last));
            i = last + 1;
            ended = true;
            break;
        }
        if (!ended && start < count) {
            lineSizes.push_back({lineWidth, lineHeight});
            lineSpaces.push_back(EndingSpaces(children, start, count - 1));
        }
    }
    // A line ended by an overflowing last glyph is the last line, which has
    // no entry in lineEnds.
    if (!lineEnds.empty() && lineEnds.back() + 1 == count)
        lineEnds.pop_back();
}

plat::SIZE WrappableBox::GetSize() {
    if (!sizeValid) {
        plat::SIZE size{0, 0};
        for (const plat::SIZE& line : lineSizes) {
            size.cx = std::max(size.cx, line.cx);
            size.cy += line.cy;
        }
        if (align == Center || align == Right)
            size.cx = std::max(size.cx, availableWidth);
        boxSize = size;
        sizeValid = true;
    }
    return boxSize;
}

int WrappableBox::LineOffset(int lineWidth) const {
    if (align == Center)
        return (availableWidth - lineWidth) / 2; // truncates toward zero
    if (align == Right)
        return availableWidth - lineWidth;
    return 0;
}

template<class Act, class Skip>
bool WrappableBox::Walk(int x, int y, Act act, Skip skipLine) {
    const std::size_t count = children.size();
    std::size_t i = 0;
    for (std::size_t line = 0; i < count; ++line) {
        const plat::SIZE lineSize = line < lineSizes.size() ? lineSizes[line] : plat::SIZE{};
        const bool hasEnd = line < lineEnds.size();
        if (skipLine(y, lineSize.cy)) {
            if (!hasEnd)
                break;
            i = lineEnds[line] + 1;
            y += lineSize.cy;
            continue;
        }
        const int spaces = line < lineSpaces.size() ? lineSpaces[line] : 0;
        int left = x + LineOffset(lineSize.cx - spaces);
        for (; i < count; ++i) {
            Glyph* glyph = children[i];
            const plat::SIZE s = SizeOf(glyph);
            if (act(glyph, left, y, s))
                return true;
            left += s.cx;
            if (hasEnd && i == lineEnds[line]) {
                ++i;
                break;
            }
        }
        y += lineSize.cy;
    }
    return false;
}

void WrappableBox::Draw(plat::Hdc dc, int x, int y, const plat::RECT& clip) {
    const plat::SIZE size = GetSize();
    const plat::RECT box{x, y, x + size.cx, y + size.cy};
    plat::RECT common;
    if (!plat::IntersectRect(&common, &box, &clip))
        return;
    // Characters side by side in one font and colour are drawn by one call,
    // as each would draw itself: a run's pen moves by each character's
    // advance, its extent. A character outside the clip ends the run, as it
    // would draw nothing.
    struct Run {
        const CachedFont* font = nullptr;
        plat::COLORREF color = 0;
        int x = 0, y = 0, right = 0;
        int count = 0;
        char16_t text[256];
    } run;
    auto flush = [&] {
        if (run.count == 0)
            return;
        const plat::Hgdiobj previous = plat::SelectObject(dc, run.font->font);
        plat::SetTextColor(dc, run.color);
        plat::SetBkMode(dc, plat::TRANSPARENT);
        plat::ExtTextOutW(dc, run.x, run.y, 0, nullptr, run.text, plat::UINT(run.count), nullptr);
        if (previous)
            plat::SelectObject(dc, previous);
        run.count = 0;
    };
    // A glyph is never taller than its line, so a line outside the clip's
    // rows has nothing to draw.
    Walk(
        x, y,
        [&](Glyph* glyph, int gx, int gy, plat::SIZE s) {
            Character* c = glyph->IsCharacter() ? static_cast<Character*>(glyph) : nullptr;
            const bool inside =
                gx < clip.right && gx + s.cx > clip.left && gy < clip.bottom && gy + s.cy > clip.top;
            if (!c || !c->font || !c->font->font || !inside) {
                flush();
                glyph->Draw(dc, gx, gy, clip);
                return false;
            }
            if (run.count && (c->font != run.font || c->color != run.color || gy != run.y ||
                              gx != run.right || run.count == int(std::size(run.text))))
                flush();
            if (run.count == 0) {
                run.font = c->font;
                run.color = c->color;
                run.x = gx;
                run.y = gy;
            }
            run.text[run.count++] = c->ch;
            run.right = gx + s.cx;
            return false;
        },
        [&](int top, int height) {
            flush();
            return top + height <= clip.top || top >= clip.bottom;
        });
    flush();
}

Glyph* WrappableBox::HitTest(int x, int y, plat::POINT pt) {
    const plat::SIZE size = GetSize();
    const plat::RECT box{x, y, x + size.cx, y + size.cy};
    if (!plat::PtInRect(&box, pt))
        return nullptr;
    Glyph* hit = nullptr;
    Walk(
        x, y,
        [&](Glyph* glyph, int gx, int gy, plat::SIZE) {
            hit = glyph->HitTest(gx, gy, pt);
            return hit != nullptr;
        },
        [&](int top, int height) { return pt.y < top || pt.y >= top + height; });
    return hit;
}

bool WrappableBox::GetGlyphRect(const Glyph* target, int x, int y, plat::RECT& rect) {
    return Walk(
        x, y,
        [&](Glyph* glyph, int gx, int gy, plat::SIZE s) {
            if (glyph == target) {
                rect = {gx, gy, gx + s.cx, gy + s.cy};
                return true;
            }
            return glyph->GetGlyphRect(target, gx, gy, rect);
        },
        [](int, int) { return false; });
}

bool WrappableBox::VisitPlaced(int x, int y, int top, int bottom,
                               const std::function<bool(Glyph*, const plat::RECT&)>& visit) {
    return Walk(
        x, y,
        [&](Glyph* glyph, int gx, int gy, plat::SIZE s) {
            return visit(glyph, plat::RECT{gx, gy, gx + s.cx, gy + s.cy});
        },
        [&](int lineTop, int height) { return lineTop + height <= top || lineTop >= bottom; });
}

} // namespace Glyph
