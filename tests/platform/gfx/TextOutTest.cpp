// Fonts and text on real pixels, with the tests' DejaVu-only fontconfig.
#include "platform/gfx/TextOut.h"

#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/LogFont.h"
#include "platform/kernel/Unicode.h"
#include "tests/support/TempDir.h"
#include "tests/support/fonts/TestFonts.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace plat;

namespace {

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::UseTestFonts();
        surface.Create(200, 80);
        dc = CreateSurfaceDC(surface, POINT{0, 0}, {RECT{0, 0, 200, 80}});
    }
    void TearDown() override {
        DeleteDC(dc);
        for (Hfont f : fonts)
            DeleteObject(f);
    }
    Hfont Font(LONG height, const char16_t* face = u"Tahoma", BYTE quality = 0, LONG weight = 0,
               BYTE underline = 0) {
        LOGFONTW lf;
        lf.lfHeight = height;
        lf.lfQuality = quality;
        lf.lfWeight = weight;
        lf.lfUnderline = underline;
        SetFaceName(lf, face);
        const Hfont f = CreateFontIndirectW(lf);
        fonts.push_back(f);
        return f;
    }
    // The smallest rectangle holding every pixel that is not white.
    RECT Ink() const {
        RECT r{surface.Width(), surface.Height(), 0, 0};
        for (int y = 0; y < surface.Height(); ++y)
            for (int x = 0; x < surface.Width(); ++x)
                if (surface.Pixel(x, y) != 0xFFFFFF) {
                    r.left = std::min(r.left, LONG(x));
                    r.top = std::min(r.top, LONG(y));
                    r.right = std::max(r.right, LONG(x + 1));
                    r.bottom = std::max(r.bottom, LONG(y + 1));
                }
        return r;
    }
    SIZE Extent(const std::u16string& text) {
        SIZE size{};
        EXPECT_TRUE(GetTextExtentExPointW(dc, text.data(), int(text.size()), 0, nullptr, nullptr, &size));
        return size;
    }

    Surface surface;
    Hdc dc;
    std::vector<Hfont> fonts;
};

} // namespace

TEST_F(TextTest, FacesAreMatchedToInstalledFamilies) {
    for (const char16_t* face : {u"Tahoma", u"System", u"HL Palm", u""})
        EXPECT_EQ(FontFamilyUsed(Font(-12, face)), u"DejaVu Sans") << Utf16ToUtf8(face);
    EXPECT_EQ(FontFamilyUsed(Font(-12, u"dejavu serif")), u"DejaVu Serif");
    LOGFONTW back;
    const Hfont f = Font(19, u"Tahoma", 5, 700);
    ASSERT_EQ(GetObjectW(f, sizeof back, &back), int(sizeof back));
    EXPECT_EQ(back.lfHeight, 19);
    EXPECT_EQ(back.lfWeight, 700);
    EXPECT_EQ(back.lfQuality, 5);
    EXPECT_EQ(FaceName(back), u"Tahoma");
    EXPECT_FALSE(CreateFontIndirectW(nullptr));
}

TEST_F(TextTest, PositiveHeightIsTheCellNegativeTheCharacter) {
    TEXTMETRICW tm;
    SelectObject(dc, Font(38));
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(tm.tmHeight, 38);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, 38);
    SelectObject(dc, Font(-38));
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_GT(tm.tmHeight, 38);
    EXPECT_EQ(tm.tmInternalLeading, tm.tmHeight - 38);
    EXPECT_EQ(Extent(u"x").cy, tm.tmHeight);
}

TEST_F(TextTest, DrawnTextStaysInsideItsMeasuredExtent) {
    SelectObject(dc, Font(-20));
    SetBkMode(dc, TRANSPARENT);
    const std::u16string text = u"Hamburgefonts QWj";
    const SIZE size = Extent(text);
    ASSERT_TRUE(ExtTextOutW(dc, 10, 5, 0, nullptr, text.data(), UINT(text.size()), nullptr));
    const RECT ink = Ink();
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 5);
    EXPECT_LE(ink.right, 10 + size.cx);
    EXPECT_LE(ink.bottom, 5 + size.cy);
    EXPECT_GT(ink.right - ink.left, size.cx * 3 / 4); // something real was drawn

    // Characters measured one by one add up to the string, as content lays them out.
    int sum = 0;
    for (char16_t c : text)
        sum += Extent(std::u16string(1, c)).cx;
    EXPECT_EQ(sum, size.cx);
    int fit = 0;
    std::vector<int> dx(text.size());
    GetTextExtentExPointW(dc, text.data(), int(text.size()), 0, nullptr, dx.data(), nullptr);
    GetTextExtentExPointW(dc, text.data(), int(text.size()), dx[4], &fit, nullptr, nullptr);
    EXPECT_EQ(fit, 5);
    EXPECT_EQ(dx.back(), size.cx);
}

TEST_F(TextTest, BackgroundModeDecidesWhetherTheCellIsFilled) {
    SelectObject(dc, Font(-16));
    SetBkColor(dc, RGB(0, 0, 255));
    const SIZE size = Extent(u"i");
    ExtTextOutW(dc, 0, 0, 0, nullptr, u"i", 1, nullptr); // OPAQUE by default
    EXPECT_EQ(surface.Color(0, 0), RGB(0, 0, 255));
    EXPECT_EQ(surface.Color(size.cx - 1, size.cy - 1), RGB(0, 0, 255));
    EXPECT_EQ(surface.Color(size.cx, 0), 0xFFFFFFu);
    SetBkMode(dc, TRANSPARENT);
    ExtTextOutW(dc, 50, 0, 0, nullptr, u"i", 1, nullptr);
    EXPECT_EQ(surface.Color(50, 0), 0xFFFFFFu);
}

TEST_F(TextTest, ClearTypeGivesColouredEdgesGreyDoesNot) {
    auto colouredPixels = [&](Hfont font) {
        surface.Fill(0xFFFFFF);
        SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        ExtTextOutW(dc, 2, 2, 0, nullptr, u"Wave", 4, nullptr);
        int coloured = 0;
        for (int y = 0; y < surface.Height(); ++y)
            for (int x = 0; x < surface.Width(); ++x) {
                const std::uint32_t p = surface.Pixel(x, y);
                coloured += ((p >> 16) & 0xFF) != (p & 0xFF);
            }
        return coloured;
    };
    EXPECT_EQ(colouredPixels(Font(-20, u"Tahoma", 0)), 0);
    EXPECT_GT(colouredPixels(Font(-20, u"Tahoma", 5)), 10);
}

TEST_F(TextTest, UnderlineSpansTheMeasuredWidth) {
    SelectObject(dc, Font(-20, u"Tahoma", 0, 0, 1));
    SetBkMode(dc, TRANSPARENT);
    const SIZE size = Extent(u"a b");
    ExtTextOutW(dc, 0, 0, 0, nullptr, u"a b", 3, nullptr);
    bool solidRow = false;
    for (int y = 0; y < size.cy && !solidRow; ++y) {
        bool all = true;
        for (int x = 0; x < size.cx; ++x)
            all = all && surface.Pixel(x, y) == 0;
        solidRow = all;
    }
    EXPECT_TRUE(solidRow);
    EXPECT_EQ(surface.Pixel(size.cx, size.cy - 1), 0xFFFFFFu);
}

TEST_F(TextTest, DrawTextAlignsWrapsAndHandlesPrefixes) {
    SelectObject(dc, Font(-14));
    SetBkMode(dc, TRANSPARENT);
    TEXTMETRICW tm;
    GetTextMetricsW(dc, &tm);
    const int line = tm.tmHeight;
    const int wide = Extent(u"Museum").cx;
    struct Case {
        const char16_t* text;
        UINT format;
        RECT rect;
        int height;     // returned
        RECT inkWithin; // where the ink must lie
    };
    const Case cases[] = {
        {u"Museum",
         DT_CENTER | DT_NOCLIP,
         {0, 0, 200, 40},
         line,
         {(200 - wide) / 2, 0, (200 + wide) / 2 + 1, line}},
        {u"Museum",
         DT_RIGHT | DT_VCENTER | DT_SINGLELINE,
         {0, 0, 200, 80},
         line,
         {200 - wide, (80 - line) / 2, 200, (80 + line) / 2 + 1}},
        {u"Museum Museum", DT_WORDBREAK, {0, 0, wide + 5, 80}, 2 * line, {0, 0, wide + 1, 2 * line}},
        {u"one\ntwo\r\nthree", 0, {0, 0, 200, 80}, 3 * line, {0, 0, 200, 3 * line}},
        {u"one\ntwo", DT_SINGLELINE, {0, 0, 200, 80}, line, {0, 0, 200, line}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        surface.Fill(0xFFFFFF);
        RECT r = c.rect;
        EXPECT_EQ(DrawTextW(dc, c.text, -1, &r, c.format), c.height);
        const RECT ink = Ink();
        EXPECT_GE(ink.left, c.inkWithin.left);
        EXPECT_GE(ink.top, c.inkWithin.top);
        EXPECT_LE(ink.right, c.inkWithin.right);
        EXPECT_LE(ink.bottom, c.inkWithin.bottom);
    }
    // "&&" is one '&' and "&M" underlines M; without prefixes both stay.
    RECT calc{0, 0, 200, 0};
    DrawTextW(dc, u"&&&Museum", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(calc.right, Extent(u"&Museum").cx);
    calc = RECT{0, 0, 200, 0};
    DrawTextW(dc, u"&&&Museum", -1, &calc, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(calc.right, Extent(u"&&&Museum").cx);
    EXPECT_EQ(calc.bottom, line);
    // Clipped to its rectangle unless DT_NOCLIP.
    surface.Fill(0xFFFFFF);
    RECT narrow{0, 0, 10, 80};
    DrawTextW(dc, u"Museum", -1, &narrow, DT_SINGLELINE);
    EXPECT_LE(Ink().right, 10);
}

namespace {

int CollectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM param) {
    reinterpret_cast<std::vector<std::pair<std::u16string, int>>*>(param)->emplace_back(FaceName(*font),
                                                                                        font->lfCharSet);
    return 1;
}

int StopAtOnce(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM param) {
    ++*reinterpret_cast<int*>(param);
    return 0;
}

} // namespace

TEST_F(TextTest, EnumeratesFamiliesAndAddsApplicationFonts) {
    std::vector<std::pair<std::u16string, int>> families;
    EnumFontFamiliesW(dc, nullptr, CollectFamily, LPARAM(&families));
    EXPECT_NE(std::find(families.begin(), families.end(), std::make_pair(std::u16string(u"DejaVu Sans"), 0)),
              families.end());
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    int calls = 0;
    EXPECT_EQ(EnumFontFamiliesW(dc, nullptr, StopAtOnce, LPARAM(&calls)), 0);
    EXPECT_EQ(calls, 1);

    testing_support::TempDir dir;
    const auto notAFont = dir.Write("Fonts/readme.txt", std::string("not a font"));
    EXPECT_EQ(AddFontResourceW(Widen(notAFont.string()).c_str()), 0);
    const auto fifo = dir.path() / "Fonts/Fifo.ttf";
    EXPECT_TRUE(testing_support::ReturnsWithoutAWriter(
        fifo, [&] { EXPECT_EQ(AddFontResourceW(Widen(fifo.string()).c_str()), 0); }));
    const auto copy = dir.path() / "Fonts/Copy.ttf";
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", copy);
    const std::u16string path = Widen(copy.string());
    EXPECT_EQ(AddFontResourceW(path.c_str()), 1);
    EXPECT_TRUE(RemoveFontResourceW(path.c_str()));
    EXPECT_FALSE(RemoveFontResourceW(path.c_str()));
}
