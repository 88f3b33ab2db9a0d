#include "platform/gfx/Text.h"

#include "platform/gfx/FontEngine.h"
#include "platform/gfx/GdiObjects.h"
#include "platform/gfx/Rect.h"
#include "platform/kernel/LastError.h"

#include <algorithm>
#include <string>
#include <vector>

namespace plat {

using namespace gfx;

namespace {

FontInstance* FontOf(const DcData& dc) {
    return dc.font && dc.font->font.instance ? dc.font->font.instance.get() : nullptr;
}

std::vector<RECT> Limit(const std::vector<RECT>& clip, const RECT* limit) {
    if (!limit)
        return clip;
    std::vector<RECT> out;
    for (const RECT& c : clip) {
        RECT r;
        if (IntersectRect(&r, &c, limit))
            out.push_back(r);
    }
    return out;
}

void FillClipped(const PixelView& view, const std::vector<RECT>& clip, const RECT& rect, std::uint32_t rgb) {
    for (const RECT& c : clip) {
        RECT r;
        if (!IntersectRect(&r, &rect, &c))
            continue;
        for (int y = r.top; y < r.bottom; ++y) {
            if (view.IsXrgb()) {
                std::fill(view.Row32(y) + r.left, view.Row32(y) + r.right, rgb);
            } else {
                for (int x = r.left; x < r.right; ++x)
                    view.Set(x, y, rgb);
            }
        }
    }
}

// Coverage 0..255 as a weight 0..256, so full coverage copies the colour.
inline std::uint32_t Weight(std::uint32_t a) {
    return a + (a >> 7);
}

inline std::uint32_t Mix(std::uint32_t d, std::uint32_t s, std::uint32_t w) {
    return (d * (256 - w) + s * w) >> 8;
}

// Red and blue blend together in one multiply, green in another.
inline std::uint32_t BlendGrey(std::uint32_t dst, std::uint32_t src, std::uint32_t a) {
    if (a == 255)
        return src;
    const std::uint32_t w = Weight(a);
    const std::uint32_t rb = (((src & 0xFF00FF) * w + (dst & 0xFF00FF) * (256 - w)) >> 8) & 0xFF00FF;
    const std::uint32_t g = (((src & 0x00FF00) * w + (dst & 0x00FF00) * (256 - w)) >> 8) & 0x00FF00;
    return rb | g;
}

inline std::uint32_t BlendLcd(std::uint32_t dst, std::uint32_t src, const std::uint8_t* rgb) {
    return (Mix((dst >> 16) & 0xFF, (src >> 16) & 0xFF, Weight(rgb[0])) << 16) |
           (Mix((dst >> 8) & 0xFF, (src >> 8) & 0xFF, Weight(rgb[1])) << 8) |
           Mix(dst & 0xFF, src & 0xFF, Weight(rgb[2]));
}

void BlendGlyph(const PixelView& view, const std::vector<RECT>& clip, int penX, int baseline,
                const GlyphBitmap& g, std::uint32_t rgb) {
    if (g.width == 0 || g.height == 0)
        return;
    const RECT box{penX + g.left, baseline - g.top, penX + g.left + g.width, baseline - g.top + g.height};
    const int bytesPerPixel = g.lcd ? 3 : 1;
    const std::size_t rowBytes = std::size_t(g.width) * std::size_t(bytesPerPixel);
    const bool xrgb = view.IsXrgb();
    for (const RECT& c : clip) {
        RECT r;
        if (!IntersectRect(&r, &box, &c))
            continue;
        for (int y = r.top; y < r.bottom; ++y) {
            const std::uint8_t* cov = g.coverage.data() + std::size_t(y - box.top) * rowBytes +
                                      std::size_t(r.left - box.left) * std::size_t(bytesPerPixel);
            if (xrgb) {
                std::uint32_t* px = view.Row32(y) + r.left;
                const int n = r.right - r.left;
                if (g.lcd) {
                    for (int i = 0; i < n; ++i, cov += 3) {
                        if (cov[0] | cov[1] | cov[2])
                            px[i] = BlendLcd(px[i], rgb, cov);
                    }
                } else {
                    for (int i = 0; i < n; ++i) {
                        if (const std::uint32_t a = cov[i])
                            px[i] = BlendGrey(px[i], rgb, a);
                    }
                }
            } else {
                for (int x = r.left; x < r.right; ++x, cov += bytesPerPixel) {
                    const std::uint32_t d = view.Get(x, y);
                    view.Set(x, y, g.lcd ? BlendLcd(d, rgb, cov) : BlendGrey(d, rgb, *cov));
                }
            }
        }
    }
}

int Extent(FontInstance& font, const char16_t* text, int count) {
    int width = 0;
    for (int i = 0; i < count; ++i)
        width += font.Glyph(text[i]).advance;
    return width;
}

// Draws a run at (x, y) in context coordinates, honouring the background
// mode, within the clip narrowed by `limit` (target coordinates).
void DrawRun(DcData& dc, FontInstance& font, int x, int y, const char16_t* text, int count,
             const RECT* limit) {
    const PixelView view = dc.Target();
    // Only a limited run pays for a narrowed copy of the clip.
    std::vector<RECT> narrowed;
    if (limit)
        narrowed = Limit(dc.clip, limit);
    const std::vector<RECT>& clip = limit ? narrowed : dc.clip;
    if (clip.empty() || count <= 0)
        return;
    const FontMetrics& m = font.Metrics();
    const int tx = x + dc.origin.x;
    const int ty = y + dc.origin.y;
    const int width = Extent(font, text, count);
    if (dc.bkMode == OPAQUE)
        FillClipped(view, clip, RECT{tx, ty, tx + width, ty + m.height}, ColorToPixel(dc.bkColor));
    const std::uint32_t rgb = ColorToPixel(dc.textColor);
    const int baseline = ty + m.ascent;
    int pen = tx;
    for (int i = 0; i < count; ++i) {
        const GlyphBitmap& g = font.Glyph(text[i]);
        BlendGlyph(view, clip, pen, baseline, g, rgb);
        pen += g.advance;
    }
    const LOGFONTW& lf = dc.font->font.logFont;
    if (lf.lfUnderline) {
        const int top = baseline + m.underlineOffset;
        FillClipped(view, clip, RECT{tx, top, tx + width, top + m.underlineThickness}, rgb);
    }
    if (lf.lfStrikeOut) {
        const int top = baseline - m.strikeOffset;
        FillClipped(view, clip, RECT{tx, top, tx + width, top + m.underlineThickness}, rgb);
    }
}

int Length(const char16_t* text, int count) {
    if (!text)
        return 0;
    if (count >= 0)
        return count;
    return int(std::char_traits<char16_t>::length(text));
}

} // namespace

BOOL GetTextExtentExPointW(Hdc dc, const char16_t* text, int count, int maxExtent, int* fit, int* dx,
                           SIZE* size) {
    auto data = FindDc(dc);
    FontInstance* font = data ? FontOf(*data) : nullptr;
    if (!font || count < 0 || (count > 0 && !text)) {
        SetLastError(font ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    int width = 0;
    int fitting = 0;
    for (int i = 0; i < count; ++i) {
        width += font->Glyph(text[i]).advance;
        if (dx)
            dx[i] = width;
        if (width <= maxExtent && fitting == i)
            fitting = i + 1;
    }
    if (fit)
        *fit = fitting;
    if (size)
        *size = SIZE{width, font->Metrics().height};
    return TRUE;
}

BOOL GetTextExtentPoint32W(Hdc dc, const char16_t* text, int count, SIZE* size) {
    return GetTextExtentExPointW(dc, text, count, 0, nullptr, nullptr, size);
}

BOOL ExtTextOutW(Hdc dc, int x, int y, UINT options, const RECT* rect, const char16_t* text, UINT count,
                 const int*) {
    auto data = FindDc(dc);
    if (!data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    RECT limit{};
    const bool clipped = (options & ETO_CLIPPED) && rect;
    if (rect) {
        limit = *rect;
        OffsetRect(&limit, data->origin.x, data->origin.y);
    }
    if ((options & ETO_OPAQUE) && rect)
        FillClipped(data->Target(), data->clip, limit, ColorToPixel(data->bkColor));
    if (count == 0 || !text)
        return TRUE;
    FontInstance* font = FontOf(*data);
    if (!font) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DrawRun(*data, *font, x, y, text, int(std::min<UINT>(count, 1u << 20)), clipped ? &limit : nullptr);
    return TRUE;
}

BOOL GetTextMetricsW(Hdc dc, TEXTMETRICW* tm) {
    auto data = FindDc(dc);
    FontInstance* font = data ? FontOf(*data) : nullptr;
    if (!font || !tm) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const FontMetrics& m = font->Metrics();
    const LOGFONTW& lf = data->font->font.logFont;
    *tm = TEXTMETRICW{};
    tm->tmHeight = m.height;
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmInternalLeading = m.internalLeading;
    tm->tmAveCharWidth = m.aveCharWidth;
    tm->tmMaxCharWidth = m.maxCharWidth;
    tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    tm->tmItalic = lf.lfItalic;
    tm->tmUnderlined = lf.lfUnderline;
    tm->tmStruckOut = lf.lfStrikeOut;
    tm->tmCharSet = lf.lfCharSet;
    return TRUE;
}

int DrawTextW(Hdc dc, const char16_t* text, int count, RECT* rect, UINT format) {
    auto data = FindDc(dc);
    FontInstance* font = data ? FontOf(*data) : nullptr;
    if (!font || !rect) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const int length = Length(text, count);
    // The text as shown, and which of its units carry a prefix underline.
    std::u16string shown;
    std::vector<bool> marked;
    shown.reserve(std::size_t(length));
    for (int i = 0; i < length; ++i) {
        char16_t c = text[i];
        bool underline = false;
        if (c == u'&' && !(format & DT_NOPREFIX)) {
            if (i + 1 >= length)
                break;
            c = text[++i];
            underline = c != u'&';
        }
        if ((format & DT_SINGLELINE) && (c == u'\r' || c == u'\n'))
            continue;
        shown.push_back(c);
        marked.push_back(underline);
    }

    struct Line {
        int start;
        int end;
    };
    std::vector<Line> lines;
    const int maxWidth = rect->right - rect->left;
    const bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
    auto width = [&](int from, int to) { return Extent(*font, shown.data() + from, to - from); };
    const int n = int(shown.size());
    int paragraph = 0;
    while (paragraph <= n) {
        int end = paragraph;
        if (format & DT_SINGLELINE) {
            end = n;
        } else {
            while (end < n && shown[std::size_t(end)] != u'\n')
                ++end;
        }
        const int next = end + 1;
        int contentEnd = end;
        if (contentEnd > paragraph && shown[std::size_t(contentEnd - 1)] == u'\r')
            --contentEnd;
        int start = paragraph;
        const std::size_t before = lines.size();
        while (wrap && start < contentEnd && width(start, contentEnd) > maxWidth) {
            // The longest run of whole words that fits; a single long word overflows.
            int breakAt = -1;
            for (int i = start + 1; i < contentEnd; ++i) {
                if (shown[std::size_t(i)] == u' ' && shown[std::size_t(i - 1)] != u' ') {
                    if (width(start, i) <= maxWidth || breakAt < 0)
                        breakAt = i;
                    if (width(start, i) > maxWidth)
                        break;
                }
            }
            if (breakAt < 0)
                break;
            lines.push_back(Line{start, breakAt});
            start = breakAt;
            while (start < contentEnd && shown[std::size_t(start)] == u' ')
                ++start;
        }
        if (start < contentEnd || lines.size() == before)
            lines.push_back(Line{start, contentEnd});
        if (format & DT_SINGLELINE)
            break;
        paragraph = next;
    }

    const FontMetrics& m = font->Metrics();
    const int lineHeight = m.height;
    const int total = lineHeight * int(lines.size());
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& l : lines)
            widest = std::max(widest, width(l.start, l.end));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }
    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lineHeight;
    }
    RECT limit = *rect;
    OffsetRect(&limit, data->origin.x, data->origin.y);
    const RECT* clip = (format & DT_NOCLIP) ? nullptr : &limit;
    const std::uint32_t rgb = ColorToPixel(data->textColor);
    for (const Line& l : lines) {
        const int w = width(l.start, l.end);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (maxWidth - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        DrawRun(*data, *font, x, y, shown.data() + l.start, l.end - l.start, clip);
        for (int i = l.start; i < l.end; ++i) {
            if (!marked[std::size_t(i)])
                continue;
            const int left = x + width(l.start, i) + data->origin.x;
            const int top = y + m.ascent + m.underlineOffset + data->origin.y;
            const RECT bar{left, top, left + font->Glyph(shown[std::size_t(i)]).advance,
                           top + m.underlineThickness};
            FillClipped(data->Target(), Limit(data->clip, clip), bar, rgb);
        }
        y += lineHeight;
    }
    return total;
}

} // namespace plat
