// Screen scaling and the content fonts: what GetFont makes of each table
// entry under the view options, and the identity of cached fonts.
#include "content/FontTable.h"

#include "authoring/PdbWriter.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/LogFont.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/Screen.h"
#include "platform/gfx/TextOut.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Unicode.h"
#include "tests/support/TempDir.h"
#include "tests/support/fonts/TestFonts.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

using namespace plat;

namespace {

void UseScreen(const char* profile) {
    testing_support::UseTestFonts();
    setenv("QUILLORA_SCREEN", profile, 1);
    ReloadScreenProfile();
    ForgetScreenDpi();
}

LOGFONTW Described(const CachedFont* font) {
    LOGFONTW lf;
    EXPECT_TRUE(font && font->font);
    GetObjectW(font->font, sizeof lf, &lf);
    return lf;
}

std::vector<BYTE> Record(const std::vector<authoring::FontEntry>& fonts) {
    const authoring::Bytes bytes = authoring::FontTableRecord(fonts);
    return std::vector<BYTE>(bytes.begin(), bytes.end());
}

FontViewOptions Adjust(LONG height, const char16_t* face = u"", BYTE charSet = 0, bool clearType = false) {
    FontViewOptions o;
    o.useClearType = clearType;
    o.viewFont.lfHeight = height;
    o.viewFont.lfCharSet = charSet;
    SetFaceName(o.viewFont, face);
    return o;
}

} // namespace

TEST(FontTable, BuiltInFontTwoIs38PixelsAt192Dpi) {
    UseScreen("480x640@192");
    FontTable table;
    const CachedFont* font = table.GetFont(2, Underline::No);
    const LOGFONTW lf = Described(font);
    EXPECT_EQ(lf.lfHeight, 38);
    EXPECT_EQ(FaceName(lf), u"Tahoma");
    EXPECT_EQ(lf.lfQuality, 0);
    const Hdc dc = GetDC(Hwnd());
    SelectObject(dc, font->font);
    EXPECT_EQ(MeasureText(dc, u"Museum", -1).cy, 38);
    EXPECT_EQ(MeasureText(dc, nullptr, 5).cx, 0);
    ReleaseDC(Hwnd(), dc);
    EXPECT_EQ(Described(table.GetFont(3, Underline::No)).lfWeight, 700);
}

TEST(FontTable, ViewOptionsAdjustHeightsAndReplaceTheFace) {
    UseScreen("240x320@96");
    const auto record = Record({{-12, 400, 0, 0, 2, 0, u"DejaVu Serif"}, {20, 700, 1, 0, 2, 0, u"Tahoma"}});
    {
        FontTable table([] { return Adjust(-3); });
        EXPECT_EQ(Described(table.GetFont(0, Underline::No)).lfHeight, 11); // built-in 14
        table.SetFontRecord(record.data(), record.size());
        table.DeleteFonts();
        // Applied to the magnitude: a character height shrinks as a cell height does.
        const LOGFONTW lf = Described(table.GetFont(0, Underline::No));
        EXPECT_EQ(lf.lfHeight, -9);
        EXPECT_EQ(FaceName(lf), u"DejaVu Serif");
        EXPECT_EQ(lf.lfCharSet, 2);
        EXPECT_EQ(FontFamilyUsed(table.GetFont(0, Underline::No)->font), u"DejaVu Serif");
    }
    {
        FontTable table([] { return Adjust(2, u"DejaVu Sans Mono", 0, true); });
        table.SetFontRecord(record.data(), record.size());
        const LOGFONTW lf = Described(table.GetFont(1, Underline::No));
        EXPECT_EQ(FaceName(lf), u"DejaVu Sans Mono");
        EXPECT_EQ(lf.lfCharSet, 0);
        EXPECT_EQ(lf.lfHeight, 22);
        EXPECT_EQ(lf.lfWeight, 700);
        EXPECT_EQ(lf.lfItalic, 1);
        EXPECT_EQ(lf.lfQuality, 5); // ClearType only ever turns on
        EXPECT_EQ(Described(table.GetFont(0, Underline::No)).lfHeight, -14);
    }
}

TEST(FontTable, TheAdjustmentNeverTurnsAHeightRoundOrToNothing) {
    UseScreen("240x320@96");
    const auto record = Record({{-12, 0, 0, 0, 0, 0, u"DejaVu Serif"},
                                {20, 0, 0, 0, 0, 0, u"DejaVu Serif"},
                                {0, 0, 0, 0, 0, 0, u"DejaVu Serif"}});
    const struct {
        LONG adjustment;
        LONG character, cell, byDefault; // entries -12, 20 and 0
    } cases[] = {{0, -12, 20, 0}, {4, -16, 24, 20}, {-5, -7, 15, 11}, {-40, -1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adjustment);
        const LONG adjustment = c.adjustment;
        FontTable table([adjustment] { return Adjust(adjustment); });
        table.SetFontRecord(record.data(), record.size());
        EXPECT_EQ(Described(table.GetFont(0, Underline::No)).lfHeight, c.character);
        EXPECT_EQ(Described(table.GetFont(1, Underline::No)).lfHeight, c.cell);
        EXPECT_EQ(Described(table.GetFont(2, Underline::No)).lfHeight, c.byDefault);
    }
}

TEST(FontTable, CachedFontsKeepTheirIdentity) {
    UseScreen("240x320@96");
    FontTable table;
    CachedFont* plain = table.GetFont(0, Underline::No);
    EXPECT_EQ(table.GetFont(7, Underline::No), plain);
    EXPECT_EQ(table.GetFont(-1, Underline::No), plain);
    CachedFont* link = table.GetFont(0, Underline::Yes);
    EXPECT_NE(link, plain);
    EXPECT_EQ(table.GetFont(0, Underline::Yes), link);
    EXPECT_EQ(Described(link).lfUnderline, 1);
    const Hfont handle = plain->font;
    table.DeleteFonts();
    EXPECT_FALSE(IsValidObject(handle));
    EXPECT_TRUE(table.GetFont(0, Underline::No)->font);
}

TEST(FontTable, ATableThatTakesOverGetsItsOwnFontsAndTheOldOnesStay) {
    UseScreen("240x320@96");
    FontTable table;
    const auto record = Record({{-30, 0, 0, 0, 0, 0, u"DejaVu Serif"}});
    table.SetFontRecord(record.data(), record.size());
    CachedFont* fromRecord = table.GetFont(0, Underline::No);
    EXPECT_EQ(Described(fromRecord).lfHeight, -30);
    table.UseBuiltInTable();
    CachedFont* builtIn = table.GetFont(0, Underline::No);
    EXPECT_EQ(Described(builtIn).lfHeight, 14);
    EXPECT_TRUE(IsValidObject(fromRecord->font)); // a tree made with it may still draw
    const auto copy = record;                     // another file, the same entry
    table.SetFontRecord(copy.data(), copy.size());
    EXPECT_EQ(table.GetFont(0, Underline::No), fromRecord);
}

TEST(FontTable, RecordsUseOnlyTheWholeEntriesTheyHold) {
    UseScreen("240x320@96");
    FontTable table;
    auto record = Record({{-10, 0, 0, 0, 0, 0, u"DejaVu Serif"}, {-30, 0, 0, 0, 0, 0, u"DejaVu Serif"}});
    record[0] = 5;                    // promises five
    record.resize(record.size() - 1); // and the second is cut short
    table.SetFontRecord(record.data(), record.size());
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(Described(table.GetFont(1, Underline::No)).lfHeight, -10);

    const BYTE empty[1] = {0};
    table.SetFontRecord(empty, sizeof empty);
    EXPECT_TRUE(table.UsesBuiltInTable());
    EXPECT_EQ(table.Count(), 4);
    table.SetFontRecord(record.data(), 40); // shorter than one entry
    EXPECT_TRUE(table.UsesBuiltInTable());
    table.SetFontRecord(record.data(), record.size());
    table.UseBuiltInTable();
    EXPECT_EQ(table.Entry(2).lfHeight, 19);
}

TEST(FontTable, BuiltInsTakeClearTypeWhenTheTableIsMade) {
    UseScreen("240x320@96");
    bool clearType = true;
    FontTable table([&] { return Adjust(0, u"", 0, clearType); });
    clearType = false;
    EXPECT_EQ(Described(table.GetFont(0, Underline::No)).lfQuality, 5);
}

TEST(FontTable, ListAndLabelDescriptions) {
    UseScreen("480x640@192");
    const LOGFONTW list = ListFontDescription(ClearType::On);
    EXPECT_EQ(list.lfHeight, 34);
    EXPECT_EQ(list.lfWeight, 400);
    EXPECT_EQ(list.lfPitchAndFamily, 0x22);
    EXPECT_EQ(list.lfQuality, 5);
    EXPECT_EQ(FaceName(list), u"HL Palm");
    EXPECT_EQ(ListFontDescription(ClearType::Off).lfQuality, 0);
    const LOGFONTW label = LabelFontDescription(LabelWeight::Bold, ScaleForScreen(13), Underline::Yes);
    EXPECT_EQ(label.lfHeight, 8 + 26);
    EXPECT_EQ(label.lfWeight, 700);
    EXPECT_EQ(label.lfUnderline, 1);
    EXPECT_EQ(label.lfQuality, 5);
    EXPECT_EQ(FontFamilyUsed(CreateFontIndirectW(list)), u"Liberation Sans");
}

TEST(FontTable, FontFilesFolderIsAddedAndRemoved) {
    testing_support::UseTestFonts();
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Fonts/sub");
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               dir.path() / "Fonts/Palm.ttf");
    dir.Write("Fonts/notes.txt", std::string("no font"));
    InstallFontFiles(FontFiles::Add, dir.path() / "Fonts");
    const std::u16string font = Widen((dir.path() / "Fonts/Palm.ttf").string());
    InstallFontFiles(FontFiles::Remove, dir.path() / "Fonts");
    EXPECT_FALSE(RemoveFontResourceW(font.c_str())); // already removed by the folder walk
    InstallFontFiles(FontFiles::Add, dir.path() / "missing");
}
