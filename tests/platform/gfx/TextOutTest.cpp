// Fonts and text on real pixels, with the tests' fontconfig.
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
    const struct {
        const char16_t* face;
        const char16_t* family;
    } cases[] = {{u"Tahoma", u"Liberation Sans"},           {u"System", u"Liberation Sans"},
                 {u"HL Palm", u"Liberation Sans"},          {u"Arial", u"Liberation Sans"},
                 {u"Times New Roman", u"Liberation Serif"}, {u"Courier New", u"Liberation Mono"},
                 {u"dejavu serif", u"DejaVu Serif"},        {u"No Such Face", u"DejaVu Sans"}};
    for (const auto& c : cases)
        EXPECT_EQ(FontFamilyUsed(Font(-12, c.face)), c.family) << Utf16ToUtf8(c.face);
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

// A cell height gives the device face's em and line, whatever the stand-in's
// own proportions: Tahoma's 17-pixel cell has a 14-pixel em and 3 pixels of
// internal leading, Liberation Sans's own 17-pixel cell a 15-pixel em.
TEST_F(TextTest, StandInsTakeTheCellOfTheFaceTheyReplace) {
    const struct {
        const char16_t* face;
        LONG height;
        LONG ascent, descent, leading;
    } cases[] = {{u"Tahoma", 17, 14, 3, 3},  {u"Tahoma", 34, 28, 6, 6},          {u"HL Palm", 17, 14, 3, 3},
                 {u"Tahoma", -13, 13, 3, 3}, {u"Liberation Sans", 17, 14, 3, 2}, {u"Arial", 17, 14, 3, 2}};
    for (const auto& c : cases) {
        SelectObject(dc, Font(c.height, c.face));
        TEXTMETRICW tm;
        ASSERT_TRUE(GetTextMetricsW(dc, &tm));
        EXPECT_EQ(tm.tmAscent, c.ascent) << Utf16ToUtf8(c.face) << ' ' << c.height;
        EXPECT_EQ(tm.tmDescent, c.descent) << Utf16ToUtf8(c.face) << ' ' << c.height;
        EXPECT_EQ(tm.tmInternalLeading, c.leading) << Utf16ToUtf8(c.face) << ' ' << c.height;
    }
}

// Chinese and Japanese characters come from the fallback face, at
// the same em on the same baseline; characters the face has stay its own.
TEST_F(TextTest, MissingCharactersComeFromTheFirstFallbackThatHasThem) {
    const Hfont font = Font(-20, u"Tahoma");
    EXPECT_EQ(FontFamilyForCharacter(font, u'a'), u"Liberation Sans");
    EXPECT_EQ(FontFamilyForCharacter(font, u'\u0416'), u"Liberation Sans"); // Zhe
    for (char16_t ch : {u'\u4E2D', u'\u3042', u'\u30AB'})
        EXPECT_EQ(FontFamilyForCharacter(font, ch), u"Droid Sans Fallback") << int(ch);
    EXPECT_EQ(FontFamilyForCharacter(Font(-20, u"Tahoma", 0, 700), u'\u4E2D'), u"Droid Sans Fallback");

    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    const std::u16string text = u"\u4E2D\u6587";
    const SIZE size = Extent(text);
    EXPECT_EQ(size.cx, 40); // square characters, one em each
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    EXPECT_EQ(size.cy, tm.tmHeight);
    ASSERT_TRUE(ExtTextOutW(dc, 10, 5, 0, nullptr, text.data(), UINT(text.size()), nullptr));
    const RECT ink = Ink();
    EXPECT_GE(ink.top, 5);
    EXPECT_LE(ink.bottom, 5 + tm.tmHeight);
    EXPECT_GT(ink.bottom - ink.top, 14);
    EXPECT_GT(ink.right - ink.left, 30);
    // Not the empty box of a missing glyph: the strokes of the two
    // characters leave few rows of the box fully dark at the edges.
    int dark = 0;
    for (int x = ink.left; x < ink.right; ++x)
        dark += surface.Pixel(x, ink.top) != 0xFFFFFF;
    EXPECT_LT(dark, (ink.right - ink.left) / 2);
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

// ClearType's subpixels come in the order fontconfig reports for the face;
// without one (none, unknown) the text is grey, as without ClearType.
TEST_F(TextTest, ClearTypeFollowsTheSubpixelOrderFontconfigReports) {
    auto draw = [&](const char16_t* face, BYTE quality) {
        surface.Fill(0xFFFFFF);
        SelectObject(dc, Font(-20, face, quality));
        SetBkMode(dc, TRANSPARENT);
        ExtTextOutW(dc, 2, 2, 0, nullptr, u"Wave", 4, nullptr);
        std::vector<std::uint32_t> pixels;
        int coloured = 0;
        for (int y = 0; y < surface.Height(); ++y)
            for (int x = 0; x < surface.Width(); ++x) {
                const std::uint32_t p = surface.Pixel(x, y);
                pixels.push_back(p);
                coloured += ((p >> 16) & 0xFF) != (p & 0xFF) || ((p >> 8) & 0xFF) != (p & 0xFF);
            }
        return std::make_pair(pixels, coloured);
    };
    auto swapped = [](std::vector<std::uint32_t> pixels) {
        for (std::uint32_t& p : pixels)
            p = (p & 0x00FF00) | ((p & 0xFF) << 16) | ((p >> 16) & 0xFF);
        return pixels;
    };
    const auto rgb = draw(u"Subpixels RGB", CLEARTYPE_QUALITY);
    const auto bgr = draw(u"Subpixels BGR", CLEARTYPE_QUALITY);
    const auto vrgb = draw(u"Subpixels VRGB", CLEARTYPE_QUALITY);
    const auto vbgr = draw(u"Subpixels VBGR", CLEARTYPE_QUALITY);
    EXPECT_GT(rgb.second, 10);
    EXPECT_EQ(bgr.first, swapped(rgb.first));
    EXPECT_GT(vrgb.second, 10);
    EXPECT_NE(vrgb.first, rgb.first) << "the thirds lie above one another";
    EXPECT_EQ(vbgr.first, swapped(vrgb.first));
    const auto grey = draw(u"Subpixels RGB", DEFAULT_QUALITY);
    EXPECT_EQ(grey.second, 0);
    for (const char16_t* face : {u"Subpixels None", u"Subpixels Unknown"}) {
        const auto plain = draw(face, CLEARTYPE_QUALITY);
        EXPECT_EQ(plain.second, 0) << Utf16ToUtf8(face);
        EXPECT_EQ(plain.first, grey.first) << Utf16ToUtf8(face);
    }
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
        // A word wider than the line overflows it, unless broken as an edit control breaks it.
        {u"MuseumMuseum", DT_WORDBREAK | DT_NOCLIP, {0, 0, wide + 5, 80}, line, {0, 0, 2 * wide + 1, line}},
        {u"MuseumMuseum", DT_WORDBREAK | DT_EDITCONTROL, {0, 0, wide + 5, 80}, 2 * line, {0, 0, wide + 5, 2 * line}},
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

// The pixels of a drawing, to compare two ways of drawing the same thing.
std::vector<std::uint32_t> Pixels(const Surface& s) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            out.push_back(s.Pixel(x, y));
    return out;
}

// Each case draws a text one way and the text it must look like another;
// the pixels must be the same.
TEST_F(TextTest, EllipsisRisingLinesAndAlignmentWithoutEndingSpaces) {
    SelectObject(dc, Font(17, u"Tahoma"));
    SetBkMode(dc, TRANSPARENT);
    const int fitsFour = Extent(u"Gall\u2026").cx;
    TEXTMETRICW tm;
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    const struct {
        const char* name;
        const char16_t* text;
        UINT format;
        RECT rect;
        const char16_t* looksLike;
        UINT likeFormat;
        RECT likeRect;
    } cases[] = {
        {"end ellipsis",
         u"Gallery of modern art",
         DT_SINGLELINE | DT_END_ELLIPSIS,
         {5, 5, 5 + fitsFour, 25},
         u"Gall\u2026",
         DT_SINGLELINE,
         {5, 5, 200, 25}},
        {"a text that fits keeps every letter",
         u"Gall",
         DT_SINGLELINE | DT_END_ELLIPSIS,
         {5, 5, 5 + fitsFour, 25},
         u"Gall",
         DT_SINGLELINE,
         {5, 5, 200, 25}},
        {"no spaces before the ellipsis",
         u"Gal  ery",
         DT_SINGLELINE | DT_END_ELLIPSIS,
         {5, 5, 5 + Extent(u"Gal  \u2026").cx - 1, 25},
         u"Gal\u2026",
         DT_SINGLELINE,
         {5, 5, 200, 25}},
        {"wrapped: the last line that fits ends with what fits of the rest",
         u"Gallery of modern art",
         DT_WORDBREAK | DT_END_ELLIPSIS,
         {5, 5, 5 + Extent(u"Gallery o\u2026").cx, 5 + tm.tmHeight + 4},
         u"Gallery o\u2026",
         DT_SINGLELINE,
         {5, 5, 200, 40}},
        {"a line taller than its box rises by its internal leading",
         u"jolly gym",
         DT_SINGLELINE,
         {5, 10, 200, 10 + tm.tmHeight - tm.tmInternalLeading},
         u"jolly gym",
         DT_SINGLELINE,
         {5, 10 - tm.tmInternalLeading, 200, 10 + tm.tmHeight}},
        {"right alignment ignores ending spaces",
         u"Museum  ",
         DT_RIGHT | DT_SINGLELINE,
         {5, 5, 150, 30},
         u"Museum",
         DT_RIGHT | DT_SINGLELINE,
         {5, 5, 150, 30}},
        {"so does centring",
         u"Museum ",
         DT_CENTER | DT_SINGLELINE,
         {5, 5, 150, 30},
         u"Museum",
         DT_CENTER | DT_SINGLELINE,
         {5, 5, 150, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        surface.Fill(0xFFFFFF);
        RECT r = c.rect;
        DrawTextW(dc, c.text, -1, &r, c.format);
        const std::vector<std::uint32_t> drawn = Pixels(surface);
        EXPECT_LE(Ink().right, c.rect.right);
        surface.Fill(0xFFFFFF);
        r = c.likeRect;
        DrawTextW(dc, c.looksLike, -1, &r, c.likeFormat);
        EXPECT_TRUE(drawn == Pixels(surface));
    }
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
