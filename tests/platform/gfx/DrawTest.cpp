// Device contexts, objects, clipping, fills, outlines and copies, checked on
// pixels read back from surfaces and bitmaps.
#include "platform/gfx/Draw.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/LogFont.h"
#include "platform/gfx/Png.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/Screen.h"
#include "platform/gfx/TextOut.h"
#include "platform/kernel/LastError.h"
#include "tests/support/TempDir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace plat;

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A surface and a context over all of it.
struct Canvas {
    Surface surface;
    Hdc dc;
    Canvas(int w, int h, std::vector<RECT> clip = {}) {
        surface.Create(w, h);
        if (clip.empty())
            clip.push_back(RECT{0, 0, w, h});
        dc = CreateSurfaceDC(surface, POINT{0, 0}, clip);
    }
    ~Canvas() { DeleteDC(dc); }
};

// Rows of colours, top first, as a string of one letter per pixel.
std::string Picture(const Surface& s, const RECT& r) {
    std::string out;
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = s.Color(x, y);
            out += c == kWhite ? '.' : c == 0 ? '#' : c == kRed ? 'r' : c == kBlue ? 'b' : '?';
        }
        out += '\n';
    }
    return out;
}

} // namespace

TEST(Rect, IntersectAndPointRules) {
    struct Case {
        RECT a, b;
        bool intersects;
        RECT result;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {}}, // touching right edge
        {{0, 0, 10, 10}, {0, 10, 10, 20}, false, {}}, // touching bottom edge
        {{-5, -5, 0, 0}, {-10, -10, -4, -4}, true, {-5, -5, -4, -4}},
        {{0, 0, 0, 10}, {0, 0, 10, 10}, false, {}}, // empty
    };
    for (const Case& c : cases) {
        RECT out{1, 1, 1, 1};
        EXPECT_EQ(bool(IntersectRect(&out, &c.a, &c.b)), c.intersects);
        EXPECT_EQ(out, c.result);
    }
    const RECT r{10, 20, 30, 40};
    EXPECT_TRUE(PtInRect(&r, POINT{10, 20}));
    EXPECT_FALSE(PtInRect(&r, POINT{30, 25}));
    EXPECT_FALSE(PtInRect(&r, POINT{15, 40}));
    EXPECT_TRUE(PtInRect(&r, POINT{29, 39}));
    RECT moved = r;
    OffsetRect(&moved, -10, 5);
    EXPECT_EQ(moved, (RECT{0, 25, 20, 45}));
}

TEST(Screen, ProfileFromEnvironment) {
    EXPECT_EQ(ParseScreenProfile("240x320@96"), (ScreenProfile{240, 320, 96, 96}));
    for (const char* bad : {"", "240x320", "240x320@", "0x320@96", "240*320@96", "240x320@96dpi", "-1x5@96"})
        EXPECT_FALSE(ParseScreenProfile(bad)) << bad;
    {
        testing_support::ScopedEnv screen("QUILLORA_SCREEN", "240x320@96");
        ReloadScreenProfile();
        const Hdc dc = GetDC(Hwnd());
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
        EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 240);
        EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 320);
        ReleaseDC(Hwnd(), dc);
    }
    testing_support::ScopedEnv garbage("QUILLORA_SCREEN", "big");
    ReloadScreenProfile();
    EXPECT_EQ(GetScreenProfile(), (ScreenProfile{480, 640, 192, 192}));
}

TEST(Objects, HandlesAreRefusedOnceGone) {
    const Hbrush brush = CreateSolidBrush(kRed);
    ASSERT_TRUE(brush);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(brush));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // The slot is reused with a new generation: the old handle stays refused.
    const Hbrush again = CreateSolidBrush(kBlue);
    EXPECT_NE(again.value, brush.value);
    EXPECT_FALSE(IsValidObject(brush));
    DeleteObject(again);

    const Hdc dc = CreateCompatibleDC(Hdc());
    ASSERT_TRUE(dc);
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(SetTextColor(dc, 0), CLR_INVALID);
    EXPECT_FALSE(SelectObject(dc, GetStockObject(BLACK_BRUSH)));
    EXPECT_FALSE(GetDC(Hwnd(42)));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST(Objects, SelectReturnsWhatItReplacedAndAttributesTheirPreviousValue) {
    const Hdc dc = CreateCompatibleDC(Hdc());
    const Hbitmap a = CreateCompatibleBitmap(dc, 4, 4);
    const Hbitmap b = CreateCompatibleBitmap(dc, 4, 4);
    const Hgdiobj original = SelectObject(dc, a);
    EXPECT_TRUE(original);
    EXPECT_EQ(SelectObject(dc, b), Hgdiobj(a));
    EXPECT_EQ(SelectObject(dc, original), Hgdiobj(b));
    // A bitmap belongs to one memory context at a time.
    const Hdc other = CreateCompatibleDC(Hdc());
    SelectObject(dc, a);
    EXPECT_FALSE(SelectObject(other, a));

    EXPECT_EQ(SetTextColor(dc, kRed), 0u);
    EXPECT_EQ(SetTextColor(dc, kBlue), kRed);
    EXPECT_EQ(SetBkColor(dc, kRed), kWhite);
    EXPECT_EQ(SetBkMode(dc, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(dc, OPAQUE), TRANSPARENT);

    BITMAP bm;
    EXPECT_EQ(GetObjectW(b, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 4);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    DeleteDC(other);
    DeleteDC(dc);
    DeleteObject(a);
    DeleteObject(b);
}

TEST(Objects, CreationFailuresSetTheLastError) {
    SetLastError(0);
    EXPECT_FALSE(CreateCompatibleBitmap(Hdc(), 0, 10));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    SetLastError(0);
    EXPECT_FALSE(CreateCompatibleBitmap(Hdc(), 1 << 15, 1 << 15));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    BITMAPINFO info{};
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 4;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RLE8;
    void* bits = &info;
    SetLastError(0);
    EXPECT_FALSE(CreateDIBSection(Hdc(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    EXPECT_EQ(bits, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Fill, RightAndBottomEdgesExcludedAndClipHonoured) {
    // Two clip rectangles with a hole between them (a sibling above).
    Canvas c(8, 4, {RECT{0, 0, 3, 4}, RECT{5, 0, 8, 4}});
    const Hbrush red = CreateSolidBrush(kRed);
    const RECT r{1, 1, 7, 3};
    EXPECT_EQ(FillRect(c.dc, &r, red), 1);
    EXPECT_EQ(Picture(c.surface, RECT{0, 0, 8, 4}), "........\n"
                                                    ".rr..rr.\n"
                                                    ".rr..rr.\n"
                                                    "........\n");
    DeleteObject(red);
}

TEST(Fill, OriginMovesContextCoordinates) {
    Surface s;
    s.Create(6, 6);
    const Hdc dc = CreateSurfaceDC(s, POINT{2, 3}, {RECT{2, 3, 6, 6}});
    const Hbrush red = CreateSolidBrush(kRed);
    const RECT r{-1, -1, 1, 1};
    FillRect(dc, &r, red);
    EXPECT_EQ(s.Color(2, 3), kRed);
    EXPECT_EQ(s.Color(1, 2), kWhite); // outside the clip
    EXPECT_EQ(s.Color(3, 4), kWhite);
    RECT box;
    EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
    EXPECT_EQ(box, (RECT{0, 0, 4, 3}));
    DeleteObject(red);
    DeleteDC(dc);
}

TEST(Shapes, TwoPixelPenWithNullBrushFramesWithoutFilling) {
    Canvas c(9, 8);
    const Hpen pen = CreatePen(PS_SOLID, 2, 0);
    const Hgdiobj oldPen = SelectObject(c.dc, pen);
    const Hgdiobj oldBrush = SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    Rectangle(c.dc, 2, 2, 7, 7);
    EXPECT_EQ(Picture(c.surface, RECT{0, 0, 9, 8}), ".........\n"
                                                    ".######..\n"
                                                    ".######..\n"
                                                    ".##..##..\n"
                                                    ".##..##..\n"
                                                    ".######..\n"
                                                    ".######..\n"
                                                    ".........\n");
    EXPECT_EQ(SelectObject(c.dc, oldPen), Hgdiobj(pen));
    SelectObject(c.dc, oldBrush);
    DeleteObject(pen);
}

TEST(Text, OpaqueOptionFillsExactlyTheRectangle) {
    Canvas c(6, 4);
    SetBkColor(c.dc, kBlue);
    const RECT r{1, 1, 4, 3};
    EXPECT_TRUE(ExtTextOutW(c.dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
    EXPECT_EQ(Picture(c.surface, RECT{0, 0, 6, 4}), "......\n"
                                                    ".bbb..\n"
                                                    ".bbb..\n"
                                                    "......\n");
}

namespace {

struct DibCase {
    const char* name;
    WORD bitCount;
    DWORD compression;
    bool topDown;
};

// Writes the 2x2 pattern red, blue / black, white (top row first) in the
// case's format into a DIB section and returns it.
Hbitmap MakePattern(const DibCase& k) {
    struct {
        BITMAPINFOHEADER h;
        std::uint32_t table[256];
    } info{};
    info.h.biWidth = 2;
    info.h.biHeight = k.topDown ? -2 : 2;
    info.h.biBitCount = k.bitCount;
    info.h.biCompression = k.compression;
    const COLORREF colours[4] = {kRed, kBlue, 0, kWhite};
    if (k.bitCount <= 8) {
        info.h.biClrUsed = 4;
        for (int i = 0; i < 4; ++i)
            info.table[i] = ColorToPixel(colours[i]);
    } else if (k.compression == BI_BITFIELDS) {
        const bool wide = k.bitCount == 32;
        info.table[0] = wide ? 0x000000FF : 0xF800; // red in the low byte: a layout unlike the default
        info.table[1] = wide ? 0x0000FF00 : 0x07E0;
        info.table[2] = wide ? 0x00FF0000 : 0x001F;
    }
    void* bits = nullptr;
    const Hbitmap bmp =
        CreateDIBSection(Hdc(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp)
        return bmp;
    const std::size_t stride = DibStride(k.bitCount, 2);
    auto* bytes = static_cast<std::uint8_t*>(bits);
    for (int y = 0; y < 2; ++y) {
        std::uint8_t* row = bytes + std::size_t(k.topDown ? y : 1 - y) * stride;
        for (int x = 0; x < 2; ++x) {
            const int i = y * 2 + x;
            const COLORREF c = colours[i];
            switch (k.bitCount) {
            case 1:
            case 2:
            case 4:
            case 8: {
                const int perByte = 8 / k.bitCount;
                row[x / perByte] |=
                    std::uint8_t((i & ((1 << k.bitCount) - 1)) << (8 - k.bitCount * (x % perByte + 1)));
                break;
            }
            case 16: {
                std::uint16_t v;
                if (k.compression == BI_BITFIELDS)
                    v = std::uint16_t(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) |
                                      (GetBValue(c) >> 3));
                else
                    v = std::uint16_t(((GetRValue(c) >> 3) << 10) | ((GetGValue(c) >> 3) << 5) |
                                      (GetBValue(c) >> 3));
                std::memcpy(row + 2 * x, &v, 2);
                break;
            }
            case 24:
                row[3 * x] = GetBValue(c);
                row[3 * x + 1] = GetGValue(c);
                row[3 * x + 2] = GetRValue(c);
                break;
            case 32: {
                const std::uint32_t v = k.compression == BI_BITFIELDS ? c : ColorToPixel(c);
                std::memcpy(row + 4 * x, &v, 4);
                break;
            }
            }
        }
    }
    return bmp;
}

} // namespace

TEST(Blit, EveryDibFormatInBothOrientationsCopiesUpright) {
    const DibCase cases[] = {
        {"1", 1, BI_RGB, false},
        {"1 top-down", 1, BI_RGB, true},
        {"2", 2, BI_RGB, false},
        {"4", 4, BI_RGB, false},
        {"4 top-down", 4, BI_RGB, true},
        {"8", 8, BI_RGB, false},
        {"8 top-down", 8, BI_RGB, true},
        {"16 5-5-5", 16, BI_RGB, false},
        {"16 5-6-5", 16, BI_BITFIELDS, true},
        {"24", 24, BI_RGB, false},
        {"24 top-down", 24, BI_RGB, true},
        {"32", 32, BI_RGB, false},
        {"32 top-down", 32, BI_RGB, true},
        {"32 fields", 32, BI_BITFIELDS, false},
    };
    for (const DibCase& k : cases) {
        SCOPED_TRACE(k.name);
        // 1 bit holds only two colours: its pattern uses indices 0 and 1 on both rows.
        const Hbitmap bmp = MakePattern(k);
        ASSERT_TRUE(bmp);
        Canvas c(4, 4);
        const Hdc mem = CreateCompatibleDC(c.dc);
        const Hgdiobj old = SelectObject(mem, bmp);
        ASSERT_TRUE(BitBlt(c.dc, 1, 1, 2, 2, mem, 0, 0, SRCCOPY));
        const std::string expected =
            k.bitCount == 1 ? "....\n.rb.\n.rb.\n....\n" : "....\n.rb.\n.#..\n....\n";
        EXPECT_EQ(Picture(c.surface, RECT{0, 0, 4, 4}), expected);
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(bmp);
    }
}

TEST(Blit, IntoA24BitSectionIsVisibleThroughItsBits) {
    Canvas c(3, 2);
    const Hbrush red = CreateSolidBrush(kRed);
    const RECT r{0, 0, 1, 1};
    FillRect(c.dc, &r, red);
    BITMAPINFO info{};
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = 2; // bottom-up: the first stored row is the bottom one
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    const Hbitmap section = CreateDIBSection(Hdc(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const Hdc mem = CreateCompatibleDC(Hdc());
    const Hgdiobj old = SelectObject(mem, section);
    BitBlt(mem, 0, 0, 3, 2, c.dc, 0, 0, SRCCOPY);
    const auto* b = static_cast<const std::uint8_t*>(bits);
    const std::size_t stride = 12;
    EXPECT_EQ(b[0], 0xFF); // bottom row: white
    EXPECT_EQ(b[stride + 0], 0x00);
    EXPECT_EQ(b[stride + 1], 0x00);
    EXPECT_EQ(b[stride + 2], 0xFF); // top-left: red, stored blue-green-red
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(section);
    DeleteObject(red);
}

TEST(Blit, PartsOutsideSourceAndClipAreLeftAlone) {
    Canvas src(2, 2);
    const Hbrush red = CreateSolidBrush(kRed);
    const RECT all{0, 0, 2, 2};
    FillRect(src.dc, &all, red);
    Canvas dst(5, 3, {RECT{0, 0, 3, 3}});
    BitBlt(dst.dc, 0, 0, 5, 3, src.dc, -1, 0, SRCCOPY);
    EXPECT_EQ(Picture(dst.surface, RECT{0, 0, 5, 3}), ".rr..\n"
                                                      ".rr..\n"
                                                      ".....\n");
    EXPECT_FALSE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, 0x00EE0086));
    DeleteObject(red);
}

TEST(Blit, StretchShrinksByNearestNeighbour) {
    Canvas src(4, 2);
    const Hbrush blue = CreateSolidBrush(kBlue);
    const RECT half{2, 0, 4, 2};
    FillRect(src.dc, &half, blue);
    Canvas dst(3, 2);
    ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 4, 2, SRCCOPY));
    EXPECT_EQ(Picture(dst.surface, RECT{0, 0, 3, 2}), ".b.\n...\n");
    DeleteObject(blue);
}

TEST(Surface, ScrollMovesARectangleWithinTheSurface) {
    Surface s;
    s.Create(3, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x)
            s.Row(y)[x] = std::uint32_t(y * 3 + x);
    ScrollSurfaceRect(s, RECT{0, 0, 3, 4}, 0, -1);
    EXPECT_EQ(s.Pixel(1, 0), 4u);
    EXPECT_EQ(s.Pixel(2, 2), 11u);
    EXPECT_EQ(s.Pixel(2, 3), 11u); // uncovered row keeps its pixels
    ScrollSurfaceRect(s, RECT{0, 0, 3, 4}, 1, 2);
    EXPECT_EQ(s.Pixel(1, 2), 3u);
    EXPECT_EQ(s.Pixel(2, 3), 7u);
}

TEST(Png, WrittenSurfaceReadsBackTheSame) {
    Surface s;
    s.Create(5, 3);
    s.Row(0)[0] = 0x123456;
    s.Row(2)[4] = 0xFF00FF;
    testing_support::TempDir dir;
    const auto path = dir.path() / "out.png";
    ASSERT_TRUE(WritePng(s, path));
    const auto back = ReadPng(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Width(), 5);
    EXPECT_EQ(back->Pixel(0, 0), 0x123456u);
    EXPECT_EQ(back->Pixel(4, 2), 0xFF00FFu);
    EXPECT_EQ(back->Pixel(1, 1), 0xFFFFFFu);
    dir.Write("bad.png", std::string("\x89PNG\r\n\x1a\n garbage"));
    EXPECT_FALSE(ReadPng(dir.path() / "bad.png"));
    EXPECT_TRUE(testing_support::ReturnsWithoutAWriter(
        dir.path() / "fifo.png", [&] { EXPECT_FALSE(ReadPng(dir.path() / "fifo.png")); }));
}

TEST(Png, FastEncodingReadsBackTheSameAtEverySize) {
    // Tall pictures are deflated in bands side by side: one band, several,
    // and band edges at awkward rows.
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {7, 3}, {300, 255}, {300, 256}, {123, 1000}, {40, 5001}};
    testing_support::TempDir dir;
    std::uint32_t seed = 1;
    for (const auto& size : sizes) {
        Surface s;
        ASSERT_TRUE(s.Create(size.width, size.height));
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // Runs of white with noise, as text on a page.
                s.Row(y)[x] = (seed >> 28) < 12 ? 0xFFFFFFu : (seed >> 8) & 0xFFFFFFu;
            }
        const auto path = dir.path() / "fast.png";
        ASSERT_TRUE(WritePng(s, path, PngEncoding::Fast));
        const auto back = ReadPng(path);
        ASSERT_TRUE(back) << size.width << "x" << size.height;
        ASSERT_EQ(back->Width(), size.width);
        ASSERT_EQ(back->Height(), size.height);
        EXPECT_EQ(std::memcmp(back->Data(), s.Data(), std::size_t(size.width) * size.height * 4), 0)
            << size.width << "x" << size.height;
    }
}

TEST(LogFont, BytesAreLittleEndianAndRoundTrip) {
    LOGFONTW f;
    f.lfHeight = -12;
    f.lfWeight = 700;
    f.lfCharSet = 2;
    f.lfQuality = 5;
    SetFaceName(f, u"Tahoma");
    const auto bytes = WriteLogFont(f);
    EXPECT_EQ(bytes[0], 0xF4);
    EXPECT_EQ(bytes[3], 0xFF);
    EXPECT_EQ(bytes[16], 0xBC);
    EXPECT_EQ(bytes[17], 0x02);
    EXPECT_EQ(bytes[23], 2);
    EXPECT_EQ(bytes[26], 5);
    EXPECT_EQ(bytes[28], 'T');
    EXPECT_EQ(bytes[29], 0);
    const auto back = ReadLogFont(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    EXPECT_EQ(std::memcmp(&*back, &f, sizeof f), 0);
    EXPECT_FALSE(ReadLogFont(bytes.data(), 91));
    SetFaceName(f, std::u16string(40, u'x'));
    EXPECT_EQ(FaceName(f).size(), 31u);
}
