#include "platform/gfx/TextOut.h"

#include "platform/gfx/FontEngine.h"
#include "platform/gfx/GdiObjects.h"
#include "platform/gfx/Rect.h"
#include "platform/kernel/LastError.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUILLORA_TEXT_X86 1
#endif

namespace plat {

using namespace gfx;

namespace {

FontInstance* FontOf(const DcData& dc) {
    return dc.font && dc.font->font.instance ? dc.font->font.instance.get() : nullptr;
}

// Pens and extents add up in 64 bits: a long run of wide glyphs passes the
// range of int well before it runs out of characters.
LONG Clamp32(std::int64_t v) {
    return LONG(
        std::clamp<std::int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// Intersection in place; false when nothing is left.
inline bool Narrow(RECT& r, const RECT& by) {
    r.left = std::max(r.left, by.left);
    r.top = std::max(r.top, by.top);
    r.right = std::min(r.right, by.right);
    r.bottom = std::min(r.bottom, by.bottom);
    return r.left < r.right && r.top < r.bottom;
}

// `rect` (target coordinates) within `limit`, when given, and the clip.
void FillClipped(const PixelView& view, const std::vector<RECT>& clip, const RECT* limit, RECT rect,
                 std::uint32_t rgb) {
    if (limit && !Narrow(rect, *limit))
        return;
    for (const RECT& c : clip) {
        RECT r = rect;
        if (!Narrow(r, c))
            continue;
        view.Fill(r, rgb);
    }
}

// Blending. Coverage 0..255 becomes a weight w of 0..256 (a + a / 128), so
// full coverage copies the colour, and each channel is
// (s * w + d * (256 - w)) / 256 rounded down. Every path below gives the same
// bytes: the vector ones compute that formula in 16-bit lanes, where it
// cannot overflow (the sum is at most 255 * 256). The fourth coverage byte
// (255 where inked, else 0) weighs the unused top byte: an inked pixel gets
// 0 there, one without ink keeps all it had. A weight of 0 leaves a pixel
// exactly as it was, so the zero padding of glyph rows may be blended too.

inline std::uint32_t Weight(std::uint32_t a) {
    return a + (a >> 7);
}

inline std::uint32_t Mix(std::uint32_t d, std::uint32_t s, std::uint32_t w) {
    return (d * (256 - w) + s * w) >> 8;
}

// `bgrx`: blue, green and red coverage, then the inked mark.
inline std::uint32_t BlendPixel(std::uint32_t dst, std::uint32_t src, const std::uint8_t* bgrx) {
    if (!bgrx[3])
        return dst;
    return (Mix((dst >> 16) & 0xFF, (src >> 16) & 0xFF, Weight(bgrx[2])) << 16) |
           (Mix((dst >> 8) & 0xFF, (src >> 8) & 0xFF, Weight(bgrx[1])) << 8) |
           Mix(dst & 0xFF, src & 0xFF, Weight(bgrx[0]));
}

// Part of one glyph on a 32-bit target: `rows` rows of `n` pixels.
struct BlendJob {
    std::uint8_t* px;        // first pixel
    std::ptrdiff_t pitch;    // bytes from a row of pixels to the next
    const std::uint8_t* cov; // its coverage
    std::ptrdiff_t covPitch; // bytes from a row of coverage to the next
    int n;
    int rows;
};
using BlendFn = void (*)(const BlendJob&, std::uint32_t rgb);

inline std::uint32_t* PixelRow(const BlendJob& j, int y) {
    return reinterpret_cast<std::uint32_t*>(j.px + std::ptrdiff_t(y) * j.pitch);
}
inline const std::uint8_t* CoverageRow(const BlendJob& j, int y) {
    return j.cov + std::ptrdiff_t(y) * j.covPitch;
}

void BlendPortable(const BlendJob& j, std::uint32_t rgb) {
    for (int y = 0; y < j.rows; ++y) {
        std::uint32_t* px = PixelRow(j, y);
        const std::uint8_t* cov = CoverageRow(j, y);
        for (int i = 0; i < j.n; ++i, cov += 4)
            px[i] = BlendPixel(px[i], rgb, cov);
    }
}

#ifdef QUILLORA_TEXT_X86

// Two pixels per register: lanes 0-2 blue, green, red, lane 3 the top byte.
inline __m128i Mix16(__m128i d, __m128i s, __m128i a) {
    const __m128i w = _mm_add_epi16(a, _mm_srli_epi16(a, 7));
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(256), w);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, w), _mm_mullo_epi16(d, inverse)), 8);
}

inline __m128i Blend4(__m128i d, __m128i c, __m128i s) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = Mix16(_mm_unpacklo_epi8(d, zero), s, _mm_unpacklo_epi8(c, zero));
    const __m128i hi = Mix16(_mm_unpackhi_epi8(d, zero), s, _mm_unpackhi_epi8(c, zero));
    return _mm_packus_epi16(lo, hi);
}

inline std::uint32_t Load32(const void* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Pixels i to n in blocks of four, then two, then one.
[[gnu::always_inline]] inline void BlendSpan(std::uint32_t* px, const std::uint8_t* cov, int i, int n,
                                             __m128i s) {
    for (; i + 4 <= n; i += 4) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + i));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cov + 4 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(px + i), Blend4(d, c, s));
    }
    if (i + 2 <= n) {
        const __m128i d = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + i));
        const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cov + 4 * i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(px + i), Blend4(d, c, s));
        i += 2;
    }
    if (i < n) {
        const __m128i d = _mm_cvtsi32_si128(int(Load32(px + i)));
        const __m128i c = _mm_cvtsi32_si128(int(Load32(cov + 4 * i)));
        const std::uint32_t v = std::uint32_t(_mm_cvtsi128_si32(Blend4(d, c, s)));
        std::memcpy(px + i, &v, 4);
    }
}

inline __m128i Source16(std::uint32_t rgb) {
    return _mm_unpacklo_epi8(_mm_set1_epi32(int(rgb)), _mm_setzero_si128());
}

void BlendSse2(const BlendJob& j, std::uint32_t rgb) {
    const __m128i s = Source16(rgb);
    std::uint8_t* row = j.px;
    const std::uint8_t* cov = j.cov;
    const int n = j.n;
    for (int y = j.rows; y > 0; --y, row += j.pitch, cov += j.covPitch)
        BlendSpan(reinterpret_cast<std::uint32_t*>(row), cov, 0, n, s);
}

// Eight pixels per step. The unpacking works within 128-bit lanes, on pixels
// and coverage alike, and packing puts the pixels back in order.
#define QUILLORA_AVX2 __attribute__((target("avx2")))

QUILLORA_AVX2 inline __m256i Mix8(__m256i d, __m256i s, __m256i a) {
    const __m256i w = _mm256_add_epi16(a, _mm256_srli_epi16(a, 7));
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(256), w);
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(s, w), _mm256_mullo_epi16(d, inverse)), 8);
}

QUILLORA_AVX2 void BlendAvx2(const BlendJob& j, std::uint32_t rgb) {
    const __m128i s = Source16(rgb);
    const __m256i s8 = _mm256_broadcastsi128_si256(s);
    const __m256i zero = _mm256_setzero_si256();
    // Locals, so that the stores through pixel pointers need not reload them.
    std::uint8_t* row = j.px;
    const std::uint8_t* cov = j.cov;
    const int n = j.n;
    for (int y = j.rows; y > 0; --y, row += j.pitch, cov += j.covPitch) {
        std::uint32_t* px = reinterpret_cast<std::uint32_t*>(row);
        int i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i));
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cov + 4 * i));
            const __m256i lo = Mix8(_mm256_unpacklo_epi8(d, zero), s8, _mm256_unpacklo_epi8(c, zero));
            const __m256i hi = Mix8(_mm256_unpackhi_epi8(d, zero), s8, _mm256_unpackhi_epi8(c, zero));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + i), _mm256_packus_epi16(lo, hi));
        }
        if (i < n)
            BlendSpan(px, cov, i, n, s);
    }
}

#endif // QUILLORA_TEXT_X86

BlendFn PickBlender(BlendPath path) {
#ifdef QUILLORA_TEXT_X86
    __builtin_cpu_init();
    if (path == BlendPath::Best && __builtin_cpu_supports("avx2"))
        return BlendAvx2;
    if (path != BlendPath::Portable)
        return BlendSse2;
#else
    (void)path;
#endif
    return BlendPortable;
}

// Chosen while the program loads; no text is drawn before that.
BlendFn gBlend = PickBlender(BlendPath::Best);

// A run's clip: the context's rectangles, narrowed by `limit` when given,
// and the bounding box of the two, which turns away most glyphs at once.
struct RunClip {
    const std::vector<RECT>& rects;
    const RECT* limit;
    RECT bounds;
};

bool MakeRunClip(const std::vector<RECT>& rects, const RECT* limit, RECT& bounds) {
    if (rects.empty())
        return false;
    bounds = rects.front();
    for (const RECT& c : std::span(rects).subspan(1)) {
        bounds.left = std::min(bounds.left, c.left);
        bounds.top = std::min(bounds.top, c.top);
        bounds.right = std::max(bounds.right, c.right);
        bounds.bottom = std::max(bounds.bottom, c.bottom);
    }
    return limit ? Narrow(bounds, *limit) : bounds.left < bounds.right && bounds.top < bounds.bottom;
}

void BlendGlyph(const PixelView& view, bool xrgb, const RunClip& clip, std::int64_t penX,
                std::int64_t baseline, const GlyphBitmap& g, std::uint32_t rgb, BlendFn blend) {
    if (g.width <= 0 || g.height <= 0)
        return;
    const std::int64_t left = penX + g.left;
    const std::int64_t top = baseline - g.top;
    const RECT& b = clip.bounds;
    if (left >= b.right || top >= b.bottom || left + g.width <= b.left || top + g.height <= b.top)
        return;
    // Within the bounds, and so within the target: int from here on.
    RECT box{LONG(left), LONG(top), LONG(left + g.width), LONG(top + g.height)};
    const LONG right = box.right;
    Narrow(box, b);
    for (const RECT& c : clip.rects) {
        RECT r = box;
        if (!Narrow(r, c))
            continue;
        const int column = int(r.left - left);
        const std::uint8_t* cov =
            g.coverage.data() + std::ptrdiff_t(r.top - top) * g.pitch + std::ptrdiff_t(column) * 4;
        if (xrgb) {
            // Up to the padded end of the rows when the right edge is not
            // clipped and the padding still lies on the target's row.
            int n = r.right - r.left;
            const int padded = g.pitch / 4 - column;
            if (r.right == right && r.left + padded <= view.width)
                n = padded;
            blend(BlendJob{view.Row(r.top) + std::ptrdiff_t(r.left) * 4, view.pitch, cov, g.pitch, n,
                           r.bottom - r.top},
                  rgb);
            continue;
        }
        for (int y = r.top; y < r.bottom; ++y, cov += g.pitch) {
            const std::uint8_t* p = cov;
            for (int x = r.left; x < r.right; ++x, p += 4)
                if (p[3])
                    view.Set(x, y, BlendPixel(view.Get(x, y), rgb, p));
        }
    }
}

std::int64_t Extent(FontInstance& font, const char16_t* text, int count) {
    std::int64_t width = 0;
    for (int i = 0; i < count; ++i)
        width += font.Glyph(text[i]).advance;
    return width;
}

RECT Rect64(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
    return RECT{Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom)};
}

// Draws a run at (x, y) in context coordinates, honouring the background
// mode, within the clip narrowed by `limit` (target coordinates).
void DrawRun(DcData& dc, FontInstance& font, int x, int y, const char16_t* text, int count,
             const RECT* limit) {
    RunClip clip{dc.clip, limit, RECT{}};
    if (count <= 0 || !MakeRunClip(dc.clip, limit, clip.bounds))
        return;
    const PixelView view = dc.Target();
    const FontMetrics& m = font.Metrics();
    const LOGFONTW& lf = dc.font->font.logFont;
    const std::int64_t tx = std::int64_t(x) + dc.origin.x;
    const std::int64_t ty = std::int64_t(y) + dc.origin.y;
    const bool opaque = dc.bkMode == OPAQUE;
    // Only a filled cell or a line needs the run's width.
    const std::int64_t width = opaque || lf.lfUnderline || lf.lfStrikeOut ? Extent(font, text, count) : 0;
    if (opaque)
        FillClipped(view, dc.clip, limit, Rect64(tx, ty, tx + width, ty + m.height),
                    ColorToPixel(dc.bkColor));
    const std::uint32_t rgb = ColorToPixel(dc.textColor);
    const std::int64_t baseline = ty + m.ascent;
    const bool xrgb = view.IsXrgb();
    const BlendFn blend = gBlend;
    std::int64_t pen = tx;
    for (int i = 0; i < count; ++i) {
        const GlyphBitmap& g = font.Glyph(text[i]);
        BlendGlyph(view, xrgb, clip, pen, baseline, g, rgb, blend);
        pen += g.advance;
    }
    if (lf.lfUnderline) {
        const std::int64_t top = baseline + m.underlineOffset;
        FillClipped(view, dc.clip, limit, Rect64(tx, top, tx + width, top + m.underlineThickness), rgb);
    }
    if (lf.lfStrikeOut) {
        const std::int64_t top = baseline - m.strikeOffset;
        FillClipped(view, dc.clip, limit, Rect64(tx, top, tx + width, top + m.underlineThickness), rgb);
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

namespace gfx {

void UseBlendPath(BlendPath path) {
    gBlend = PickBlender(path);
}

} // namespace gfx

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
        FillClipped(data->Target(), data->clip, nullptr, limit, ColorToPixel(data->bkColor));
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
    const int n = int(shown.size());
    // Advances summed once, so that measuring any stretch costs nothing:
    // wrapping a long paragraph stays linear.
    std::vector<std::int64_t> before(std::size_t(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        before[std::size_t(i) + 1] = before[std::size_t(i)] + font->Glyph(shown[std::size_t(i)]).advance;
    auto width = [&](int from, int to) { return before[std::size_t(to)] - before[std::size_t(from)]; };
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
        const std::size_t linesBefore = lines.size();
        while (wrap && start < contentEnd && width(start, contentEnd) > maxWidth) {
            if (format & DT_EDITCONTROL) {
                int wordEnd = start + 1;
                while (wordEnd < contentEnd && shown[std::size_t(wordEnd)] != u' ')
                    ++wordEnd;
                if (width(start, wordEnd) > maxWidth) {
                    // As many of the word's characters as fit, one at least.
                    int cut = start + 1;
                    while (cut + 1 < wordEnd && width(start, cut + 1) <= maxWidth)
                        ++cut;
                    lines.push_back(Line{start, cut});
                    start = cut;
                    continue;
                }
            }
            // The longest run of whole words that fits; a single long word
            // overflows unless DT_EDITCONTROL breaks it above.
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
        if (start < contentEnd || lines.size() == linesBefore)
            lines.push_back(Line{start, contentEnd});
        if (format & DT_SINGLELINE)
            break;
        paragraph = next;
    }

    const FontMetrics& m = font->Metrics();
    const int lineHeight = m.height;
    const int boxHeight = rect->bottom - rect->top;
    const bool ellipsis = (format & DT_END_ELLIPSIS) && !(format & DT_CALCRECT);
    // With wrapping, only the lines that fit the height are shown; the last
    // of them says that more follows.
    bool cutAfterLast = false;
    if (ellipsis && wrap && lines.size() > 1) {
        const std::size_t fit = std::max<std::size_t>(1, std::size_t(std::max(0, boxHeight / lineHeight)));
        if (fit < lines.size()) {
            lines.resize(fit);
            cutAfterLast = true;
            // The last line shown takes in the rest of its paragraph, so that
            // the ellipsis comes after as much of it as fits.
            Line& last = lines.back();
            int end = last.start;
            while (end < n && shown[std::size_t(end)] != u'\n')
                ++end;
            if (end > last.start && shown[std::size_t(end - 1)] == u'\r')
                --end;
            last.end = end;
        }
    }
    const int total = lineHeight * int(lines.size());
    if (format & DT_CALCRECT) {
        std::int64_t widest = 0;
        for (const Line& l : lines)
            widest = std::max(widest, width(l.start, l.end));
        rect->right = Clamp32(rect->left + widest);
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
    if (lines.size() == 1 && lineHeight > boxHeight && boxHeight > 0)
        y = std::max(rect->top - m.internalLeading, rect->bottom - lineHeight);
    RECT limit = *rect;
    OffsetRect(&limit, data->origin.x, data->origin.y);
    const RECT* clip = (format & DT_NOCLIP) ? nullptr : &limit;
    const std::uint32_t rgb = ColorToPixel(data->textColor);
    const PixelView view = data->Target();
    const char16_t kEllipsis = 0x2026;
    const int ellipsisWidth = font->Glyph(kEllipsis).advance;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        Line l = lines[n];
        // Alignment and the ellipsis look at the line without its ending spaces.
        while (l.end > l.start && shown[std::size_t(l.end - 1)] == u' ')
            --l.end;
        std::u16string run(shown.data() + l.start, shown.data() + l.end);
        std::int64_t w = width(l.start, l.end);
        const bool cut = ellipsis && (w > maxWidth || (cutAfterLast && n + 1 == lines.size()));
        if (cut) {
            int keep = l.end;
            while (keep > l.start && width(l.start, keep) + ellipsisWidth > maxWidth)
                --keep;
            while (keep > l.start && shown[std::size_t(keep - 1)] == u' ')
                --keep;
            run.assign(shown.data() + l.start, shown.data() + keep);
            run.push_back(kEllipsis);
            l.end = keep;
            w = width(l.start, keep) + ellipsisWidth;
        }
        std::int64_t x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (maxWidth - w) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - w;
        DrawRun(*data, *font, Clamp32(x), y, run.data(), int(run.size()), clip);
        for (int i = l.start; i < l.end; ++i) {
            if (!marked[std::size_t(i)])
                continue;
            const std::int64_t left = x + width(l.start, i) + data->origin.x;
            const std::int64_t top = std::int64_t(y) + m.ascent + m.underlineOffset + data->origin.y;
            FillClipped(view, data->clip, clip,
                        Rect64(left, top, left + font->Glyph(shown[std::size_t(i)]).advance,
                               top + m.underlineThickness),
                        rgb);
        }
        y += lineHeight;
    }
    return total;
}

} // namespace plat
