#include "platform/gfx/Draw.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/GdiObjects.h"
#include "platform/gfx/Rect.h"
#include "platform/kernel/LastError.h"

#include <cstring>
#include <vector>

namespace plat {

using namespace gfx;

namespace {

RECT ToTarget(const DcData& dc, RECT r) {
    OffsetRect(&r, dc.origin.x, dc.origin.y);
    return r;
}

// Copies pixel rows between views; `rows` and the column span are already
// inside both. Rows go in the order that never reads one already written.
void CopyPixels(const PixelView& dst, int dx, int dy, const PixelView& src, int sx, int sy, int w, int h) {
    const bool fast = dst.IsXrgb() && src.IsXrgb();
    auto copyRow = [&](int row) {
        if (fast) {
            std::memmove(dst.Row32(dy + row) + dx, src.Row32(sy + row) + sx, std::size_t(w) * 4);
            return;
        }
        for (int x = 0; x < w; ++x)
            dst.Set(dx + x, dy + row, src.Get(sx + x, sy + row));
    };
    const bool sameRows = dst.top == src.top;
    if (sameRows && !fast) {
        // Overlapping copies within one indexed or packed bitmap go through a snapshot.
        std::vector<std::uint32_t> snapshot(std::size_t(w) * std::size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                snapshot[std::size_t(y) * std::size_t(w) + std::size_t(x)] = src.Get(sx + x, sy + y);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                dst.Set(dx + x, dy + y, snapshot[std::size_t(y) * std::size_t(w) + std::size_t(x)]);
        return;
    }
    if (sameRows && dy > sy) {
        for (int row = h - 1; row >= 0; --row)
            copyRow(row);
    } else {
        for (int row = 0; row < h; ++row)
            copyRow(row);
    }
}

} // namespace

Hbrush CreateSolidBrush(COLORREF color) {
    auto object = std::make_shared<GdiObject>(ObjectKind::Brush);
    object->brush.color = color & 0xFFFFFF;
    object = AddObject(std::move(object));
    return Hbrush(object ? object->handle : 0);
}

Hpen CreatePen(int style, int width, COLORREF color) {
    if (style != PS_SOLID && style != PS_NULL) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return Hpen();
    }
    auto object = std::make_shared<GdiObject>(ObjectKind::Pen);
    object->pen.style = style;
    object->pen.width = width < 1 ? 1 : width;
    object->pen.color = color & 0xFFFFFF;
    object = AddObject(std::move(object));
    return Hpen(object ? object->handle : 0);
}

int FillRect(Hdc dc, const RECT* rect, Hbrush brush) {
    auto data = FindDc(dc);
    auto b = FindObject(brush, ObjectKind::Brush);
    if (!data || !b || !rect) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!b->brush.null)
        FillTarget(*data, ToTarget(*data, *rect), ColorToPixel(b->brush.color));
    return 1;
}

BOOL Rectangle(Hdc dc, int left, int top, int right, int bottom) {
    auto data = FindDc(dc);
    if (!data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (data->brush && !data->brush->brush.null)
        FillTarget(*data, ToTarget(*data, RECT{left, top, right, bottom}),
                   ColorToPixel(data->brush->brush.color));
    if (!data->pen || data->pen->pen.style == PS_NULL)
        return TRUE;
    const int w = data->pen->pen.width;
    const int before = w / 2;
    const std::uint32_t color = ColorToPixel(data->pen->pen.color);
    const int l = left - before;
    const int t = top - before;
    const int r = right - 1 - before + w; // exclusive
    const int b = bottom - 1 - before + w;
    const RECT edges[4] = {
        {l, t, r, t + w},         // top
        {l, b - w, r, b},         // bottom
        {l, t + w, l + w, b - w}, // left
        {r - w, t + w, r, b - w}, // right
    };
    for (const RECT& e : edges)
        FillTarget(*data, ToTarget(*data, e), color);
    return TRUE;
}

BOOL BitBlt(Hdc dst, int x, int y, int w, int h, Hdc src, int sx, int sy, DWORD rop) {
    auto d = FindDc(dst);
    auto s = FindDc(src);
    if (!d || !s || rop != SRCCOPY) {
        SetLastError(!d || !s ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (w <= 0 || h <= 0)
        return TRUE;
    const PixelView dv = d->Target();
    const PixelView sv = s->Target();
    RECT source = ToTarget(*s, RECT{sx, sy, sx + w, sy + h});
    const RECT sourceBounds{0, 0, sv.width, sv.height};
    RECT available;
    if (!IntersectRect(&available, &source, &sourceBounds))
        return TRUE;
    // The destination shrinks with the part of the source that exists.
    RECT dest = ToTarget(*d, RECT{x, y, x + w, y + h});
    dest.left += available.left - source.left;
    dest.top += available.top - source.top;
    dest.right -= source.right - available.right;
    dest.bottom -= source.bottom - available.bottom;
    const int shiftX = available.left - dest.left;
    const int shiftY = available.top - dest.top;
    for (const RECT& c : d->clip) {
        RECT r;
        if (!IntersectRect(&r, &dest, &c))
            continue;
        CopyPixels(dv, r.left, r.top, sv, r.left + shiftX, r.top + shiftY, r.right - r.left,
                   r.bottom - r.top);
    }
    return TRUE;
}

BOOL StretchBlt(Hdc dst, int x, int y, int w, int h, Hdc src, int sx, int sy, int sw, int sh, DWORD rop) {
    auto d = FindDc(dst);
    auto s = FindDc(src);
    if (!d || !s || rop != SRCCOPY || w < 0 || h < 0 || sw <= 0 || sh <= 0) {
        SetLastError(!d || !s ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (w == sw && h == sh)
        return BitBlt(dst, x, y, w, h, src, sx, sy, rop);
    if (w == 0 || h == 0)
        return TRUE;
    const PixelView dv = d->Target();
    const PixelView sv = s->Target();
    const RECT dest = ToTarget(*d, RECT{x, y, x + w, y + h});
    const int originX = sx + s->origin.x;
    const int originY = sy + s->origin.y;
    std::vector<int> columns(static_cast<std::size_t>(w));
    for (int i = 0; i < w; ++i)
        columns[std::size_t(i)] = originX + int((std::int64_t(2 * i + 1) * sw) / (2 * std::int64_t(w)));
    // Pictures (24-bit) and screens (32-bit) onto a screen: one read and one
    // store a pixel, without a format switch for each.
    const bool fast = dv.IsXrgb() && (sv.IsXrgb() || (sv.bitCount == 24 && sv.masks[0] == 0));
    for (const RECT& c : d->clip) {
        RECT r;
        if (!IntersectRect(&r, &dest, &c))
            continue;
        for (int ty = r.top; ty < r.bottom; ++ty) {
            const int row =
                originY + int((std::int64_t(2 * (ty - dest.top) + 1) * sh) / (2 * std::int64_t(h)));
            if (row < 0 || row >= sv.height)
                continue;
            if (fast) {
                const std::uint8_t* from = sv.Row(row);
                std::uint32_t* to = dv.Row32(ty);
                const int* column = columns.data() + (r.left - dest.left);
                const int bytes = sv.bitCount / 8;
                for (int tx = r.left; tx < r.right; ++tx, ++column) {
                    if (*column < 0 || *column >= sv.width)
                        continue;
                    const std::uint8_t* p = from + std::ptrdiff_t(*column) * bytes;
                    to[tx] = (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
                }
                continue;
            }
            for (int tx = r.left; tx < r.right; ++tx) {
                const int column = columns[std::size_t(tx - dest.left)];
                if (column < 0 || column >= sv.width)
                    continue;
                dv.Set(tx, ty, sv.Get(column, row));
            }
        }
    }
    return TRUE;
}

COLORREF GetPixel(Hdc dc, int x, int y) {
    auto data = FindDc(dc);
    if (!data)
        return CLR_INVALID;
    const POINT p{x + data->origin.x, y + data->origin.y};
    for (const RECT& c : data->clip) {
        if (PtInRect(&c, p))
            return PixelToColor(data->Target().Get(p.x, p.y));
    }
    return CLR_INVALID;
}

COLORREF SetPixel(Hdc dc, int x, int y, COLORREF color) {
    auto data = FindDc(dc);
    if (!data)
        return CLR_INVALID;
    const POINT p{x + data->origin.x, y + data->origin.y};
    for (const RECT& c : data->clip) {
        if (PtInRect(&c, p)) {
            const PixelView v = data->Target();
            v.Set(p.x, p.y, ColorToPixel(color));
            return PixelToColor(v.Get(p.x, p.y));
        }
    }
    return CLR_INVALID;
}

} // namespace plat
