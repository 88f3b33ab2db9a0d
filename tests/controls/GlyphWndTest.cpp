// The content view on a headless 240x320 screen at 96 dpi, driven through
// the real queue: a static control of 240 x 268 at the screen's top-left,
// showing records of databases written for each test.
#include "controls/GlyphWnd.h"

#include "authoring/Images.h"
#include "authoring/Markup.h"
#include "content/CharacterCache.h"
#include "content/FontTable.h"
#include "content/LinkHandler.h"
#include "content/Report.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/kernel/Thread.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Display.h"
#include "store/PdbFile.h"
#include "tests/platform/ui/controls/ControlsFixture.h"

#include <gtest/gtest.h>
#include <utility>

using namespace plat;
using namespace uitest;
using backends::PumpUntilIdle;

namespace {

constexpr int kClientHeight = 268;
constexpr int kBarWidth = 13; // the scroll bar at 96 dpi
constexpr std::uint32_t kWhite = 0xFFFFFF;

struct Navigation : Glyph::LinkHandler {
    void ShowFootnote(std::uint32_t r) override { calls.push_back(r); }
    void JumpToRecord(std::uint32_t r) override { calls.push_back(r); }
    void JumpToCategory(std::uint32_t r) override { calls.push_back(r); }
    std::vector<std::uint32_t> calls;
};

authoring::Rgb ColourOf(int i) {
    return {std::uint8_t(20 + 20 * i), 40, std::uint8_t(230 - 20 * i)};
}

std::uint32_t PixelOf(authoring::Rgb c) {
    return (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
}

class GlyphWndTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        ForgetScreenDpi();
        GlyphWnd::SetDatabaseSource([this] { return &db; });
    }
    void TearDown() override {
        ResetWindowSystem();
        GlyphWnd::SetDatabaseSource({});
        db.Close();
        FontTable::Get().UseBuiltInTable(); // never left pointing into a closed file
        ControlsTest::TearDown();
    }

    // Ten pictures of 100 x 100, each its own colour: content 1000 high.
    void AddPictures(authoring::ContentBuilder& builder, authoring::Markup& markup, int count = 10) {
        for (int i = 0; i < count; ++i) {
            const auto bmp = authoring::EncodeBmp(authoring::Image(100, 100, ColourOf(i)));
            markup.Add(authoring::Paragraph().Picture(builder.AddRecord(authoring::Kind::JpegImage, bmp)));
        }
    }

    void Open(const authoring::ContentBuilder& builder, const std::string& name = "HL_View.PDB") {
        const std::string path = (dir.path() / name).string();
        ASSERT_TRUE(builder.Build().WriteTo(path));
        db.Close();
        ASSERT_EQ(db.Open(Widen(path)), CPdbFile::Ok);
    }

    // Record `entry` in a view of the given height (the screen's width).
    void Show(std::uint32_t entry, int height = kClientHeight) {
        dialog = TopLevel(0, 0, 240, 320, {}, WS_VISIBLE);
        control = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 0, 0, 240, height,
                                  dialog, Hmenu(1012), {}, nullptr);
        ASSERT_TRUE(view.Attach(control));
        view.ShowRecord(entry);
        PumpUntilIdle();
    }

    // An entry of ten pictures: 1000 high.
    std::uint32_t TallEntry() {
        authoring::ContentBuilder builder;
        const auto category = builder.AddCategory(authoring::kNone, "Places");
        authoring::Markup markup;
        AddPictures(builder, markup);
        const auto entry = builder.AddEntry(category, "Tall", markup.Count(), markup.Bytes());
        Open(builder);
        return entry;
    }

    // Link 0 "First" / "Second" on two rows, link 1 "Third", then the ten
    // pictures; each text row is one line of the built-in font 0.
    std::uint32_t LinkedEntry() {
        authoring::ContentBuilder builder;
        const auto category = builder.AddCategory(authoring::kNone, "Places");
        authoring::Markup markup;
        markup.Add(authoring::Paragraph().Lookup(41).Text("First").LineBreak().Text("Second"));
        markup.Add(authoring::Paragraph().Lookup(42).Text("Third"));
        AddPictures(builder, markup);
        const auto entry = builder.AddEntry(category, "Linked", markup.Count(), markup.Bytes());
        Open(builder);
        return entry;
    }

    nlohmann::json State() { return Describe(control)["view"]; }
    bool HasBar() { return (GetWindowLongW(control, GWL_STYLE) & WS_VSCROLL) != 0; }
    std::uint32_t Pixel(int x, int y) {
        const FrameView f = GetFrame();
        return f.pixels[std::size_t(y) * std::size_t(f.stride) + std::size_t(x)] & 0xFFFFFF;
    }
    void VScroll(WORD request) {
        SendMessageW(control, WM_VSCROLL, MAKEWPARAM(request, 0), 0);
        PumpUntilIdle();
    }
    void Wheel(int delta) {
        SendMessageW(control, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(delta))), 0);
        PumpUntilIdle();
    }

    testing_support::TempDir dir;
    CPdbFile db;
    Navigation navigation;
    GlyphWnd view{&navigation};
    Hwnd dialog;
    Hwnd control;
};

TEST_F(GlyphWndTest, TallContentKeepsThreeClientHeightsAroundThePosition) {
    Show(TallEntry());
    ASSERT_TRUE(HasBar());
    const nlohmann::json state = State();
    EXPECT_EQ(state["range"], nlohmann::json::parse("[0,1000,268]"));
    EXPECT_EQ(state["content"], nlohmann::json::parse("[100,1000]"));
    EXPECT_EQ(state["client"], nlohmann::json::parse("[227,268]")); // narrowed by the bar
    EXPECT_EQ(state["focus"], nullptr);
    EXPECT_EQ(state["scrolling"], false);
    EXPECT_EQ(view.BufferSize().cx, 240 - kBarWidth); // the client's width, not more
    EXPECT_EQ(view.BufferSize().cy, 804);
    EXPECT_EQ(view.BufferTop(), 0);
    EXPECT_EQ(Pixel(10, 0), PixelOf(ColourOf(0)));

    view.ScrollToPosition(299);
    VScroll(SB_PAGEDOWN);
    EXPECT_EQ(view.ScrollPosition(), 500);
    EXPECT_EQ(GetScrollPos(control, SB_VERT), 500);
    EXPECT_EQ(view.BufferTop(), 196); // 500 - 268 = 232, held at 1000 - 804
    EXPECT_EQ(Pixel(10, 0), PixelOf(ColourOf(5)));
    EXPECT_EQ(Pixel(10, 99), PixelOf(ColourOf(5)));
    EXPECT_EQ(Pixel(10, 100), PixelOf(ColourOf(6)));
    EXPECT_EQ(Pixel(1, 50), kWhite); // the margin
    EXPECT_EQ(Pixel(150, 50), kWhite);
}

TEST_F(GlyphWndTest, KeysWithoutLinksScrollFourFifthsDownAndAWholePageUp) {
    Show(TallEntry());
    std::vector<int> priorities;
    SetThreadPriorityObserver([&](DWORD, int level, bool) { priorities.push_back(level); });
    const int before = GetThreadPriority(GetCurrentThread());
    const int presents = display->presents;

    EXPECT_TRUE(view.ScrollForward());
    EXPECT_EQ(view.ScrollPosition(), 215);        // 268 - 268 / 5
    EXPECT_EQ(display->presents - presents, 215); // every pixel painted at once here
    EXPECT_EQ(priorities, (std::vector<int>{THREAD_PRIORITY_ABOVE_NORMAL, before}));
    PumpUntilIdle();
    EXPECT_EQ(Pixel(10, 0), PixelOf(ColourOf(2)));
    EXPECT_EQ(Pixel(10, 84), PixelOf(ColourOf(2)));
    EXPECT_EQ(Pixel(10, 85), PixelOf(ColourOf(3)));

    EXPECT_TRUE(view.ScrollBackward());
    EXPECT_EQ(view.ScrollPosition(), 0);
    EXPECT_FALSE(view.ScrollBackward()); // at the top

    view.ScrollToPosition(700);
    EXPECT_TRUE(view.ScrollForward());
    EXPECT_EQ(view.ScrollPosition(), 732); // held at the bottom
    EXPECT_FALSE(view.ScrollForward());
    SetThreadPriorityObserver(nullptr);
}

TEST_F(GlyphWndTest, ScrollBarRequestsMoveByLinePageOrToTheEnds) {
    Show(TallEntry());
    struct Case {
        int from;
        WORD request;
        int to;
        int bufferTop;
    };
    const Case cases[] = {
        {0, SB_PAGEDOWN, 201, 0}, // 268 - 268 / 4
        {500, SB_PAGEUP, 232, 0}, // a whole page; buffer from 232 - 268
        {201, SB_PAGEUP, 0, 0},   // not above the top
        {0, SB_LINEDOWN, 1, 0},   // the buffer is left to painting
        {0, SB_LINEUP, 0, 0},     //
        {0, SB_BOTTOM, 732, 196}, // nMax - nPage
        {700, SB_PAGEDOWN, 732, 196},  {500, SB_TOP, 0, 0},
        {600, SB_ENDSCROLL, 600, 196}, // rows 600..868 left the buffer: drawn at the paint
    };
    for (const Case& c : cases) {
        view.ScrollToPosition(c.from);
        PumpUntilIdle();
        VScroll(c.request);
        EXPECT_EQ(view.ScrollPosition(), c.to) << c.from << " " << c.request;
        EXPECT_EQ(GetScrollPos(control, SB_VERT), c.to) << c.from << " " << c.request;
        EXPECT_EQ(view.BufferTop(), c.bufferTop) << c.from << " " << c.request;
    }
}

TEST_F(GlyphWndTest, DraggingTheThumbTracksBeforeThePenLifts) {
    Show(TallEntry());
    const int barX = 240 - kBarWidth / 2;
    InputEvent e;
    e.kind = InputEvent::Kind::StylusDown;
    e.pt = POINT{barX, kBarWidth + 5}; // on the thumb, just below the up arrow
    PushInput(e);
    e.kind = InputEvent::Kind::StylusMove;
    e.pt.y += 60;
    PushInput(e);
    PumpUntilIdle();
    SCROLLINFO info;
    info.fMask = SIF_ALL;
    GetScrollInfo(control, SB_VERT, &info);
    EXPECT_GT(info.nTrackPos, 0);
    EXPECT_EQ(view.ScrollPosition(), info.nTrackPos);
    EXPECT_EQ(Pixel(10, 0), PixelOf(ColourOf(info.nTrackPos / 100)));
    e.kind = InputEvent::Kind::StylusUp;
    PushInput(e);
    PumpUntilIdle();
    EXPECT_EQ(view.ScrollPosition(), info.nTrackPos);
}

TEST_F(GlyphWndTest, LinksTakeTheFocusInMarkupOrderWhileTheirFirstGlyphShows) {
    Show(LinkedEntry());
    EXPECT_EQ(Pixel(1, 5), kWhite); // the margin, before any focus
    EXPECT_EQ(view.LinkCount(), 2u);

    ASSERT_TRUE(view.ScrollForward());
    ASSERT_EQ(view.Focus(), std::size_t(0));
    const RECT first = view.FocusRect();
    const int line = first.bottom / 2; // two rows of one line each
    ASSERT_GT(line, 0);
    EXPECT_EQ(first.left, 2);
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(view.ScrollPosition(), 0);
    PumpUntilIdle();
    EXPECT_EQ(Pixel(1, line), 0u); // the rectangle's left edge, 2 pixels wide
    EXPECT_EQ(Pixel(2, line), 0u);
    EXPECT_EQ(State()["focusRect"], nlohmann::json::array({2, 0, first.right, 2 * line}));

    ASSERT_TRUE(view.ScrollForward());
    EXPECT_EQ(view.Focus(), std::size_t(1));
    EXPECT_EQ(view.FocusRect().top, 2 * line);
    EXPECT_EQ(view.FocusRect().bottom, 3 * line);

    // No link after the last: the key scrolls, and nothing has the focus.
    ASSERT_TRUE(view.ScrollForward());
    EXPECT_EQ(view.Focus(), std::nullopt);
    EXPECT_EQ(view.ScrollPosition(), 215);
    EXPECT_EQ(State()["focus"], nullptr);
    EXPECT_FALSE(view.ActivateFocusedLink());

    // Link 0 begins just above the view, though "Second" shows: passed over.
    view.ScrollToPosition(line);
    ASSERT_TRUE(view.ScrollForward());
    EXPECT_EQ(view.Focus(), std::size_t(1));
    EXPECT_TRUE(view.ActivateFocusedLink());
    EXPECT_EQ(navigation.calls, std::vector<std::uint32_t>{42});
    // Up: link 0 cannot take the focus, so the view scrolls a page up.
    ASSERT_TRUE(view.ScrollBackward());
    EXPECT_EQ(view.Focus(), std::nullopt);
    EXPECT_EQ(view.ScrollPosition(), 0);
    ASSERT_TRUE(view.ScrollBackward()); // from none: the last visible link
    EXPECT_EQ(view.Focus(), std::size_t(1));
    ASSERT_TRUE(view.ScrollBackward());
    EXPECT_EQ(view.Focus(), std::size_t(0));
    EXPECT_FALSE(view.ScrollBackward()); // before the first, at the top
    EXPECT_EQ(view.Focus(), std::nullopt);
}

TEST_F(GlyphWndTest, ATapActivatesItsLinkADragThatEndsElsewhereNothing) {
    Show(LinkedEntry());
    ASSERT_TRUE(view.ScrollForward());
    const int line = view.FocusRect().bottom / 2;
    const int third = 2 * line + line / 2; // the middle of "Third"

    backends::Drag(4, third, 34, third - 20, 4);
    PumpUntilIdle();
    EXPECT_EQ(view.ScrollPosition(), 20); // the content followed the pen
    EXPECT_TRUE(navigation.calls.empty());

    backends::Tap(4, third - 20);
    PumpUntilIdle();
    EXPECT_EQ(navigation.calls, std::vector<std::uint32_t>{42});
    backends::Tap(150, 150); // on no glyph
    PumpUntilIdle();
    EXPECT_EQ(navigation.calls.size(), 1u);
}

TEST_F(GlyphWndTest, AResizeLaysOutAgainFromTheTop) {
    Show(TallEntry());
    view.ScrollToPosition(300);
    SetWindowPos(control, Hwnd(), 0, 0, 240, 200, SWP_NOMOVE | SWP_NOZORDER);
    PumpUntilIdle();
    EXPECT_EQ(view.ScrollPosition(), 0);
    EXPECT_EQ(State()["range"], nlohmann::json::parse("[0,1000,200]"));
    EXPECT_EQ(view.BufferSize().cy, 600);

    view.ScrollToPosition(100);
    MoveWindow(control, 0, 10, 240, 200, TRUE); // moved, same size: nothing laid out
    PumpUntilIdle();
    EXPECT_EQ(view.ScrollPosition(), 100);
}

TEST_F(GlyphWndTest, ContentShorterThanTheViewHasNoBarAndKeysDoNothing) {
    authoring::ContentBuilder builder;
    const auto category = builder.AddCategory(authoring::kNone, "Places");
    authoring::Markup markup;
    AddPictures(builder, markup, 2);
    const auto entry = builder.AddEntry(category, "Short", markup.Count(), markup.Bytes());
    Open(builder);
    Show(entry);
    EXPECT_FALSE(HasBar());
    EXPECT_EQ(State()["client"], nlohmann::json::parse("[240,268]"));
    EXPECT_FALSE(view.ScrollForward());
    EXPECT_FALSE(view.ScrollBackward());
    VScroll(SB_PAGEDOWN);
    Wheel(-WHEEL_DELTA);
    backends::Drag(50, 150, 50, 50);
    PumpUntilIdle();
    EXPECT_EQ(view.ScrollPosition(), 0);
    EXPECT_EQ(Pixel(10, 150), PixelOf(ColourOf(1)));
}

TEST_F(GlyphWndTest, ARecordThatDoesNotExistShowsWhiteWithoutABar) {
    const std::uint32_t tall = TallEntry();
    Show(tall);
    ASSERT_TRUE(HasBar());
    view.ShowRecord(999);
    PumpUntilIdle();
    EXPECT_FALSE(HasBar());
    EXPECT_EQ(view.Record(), 999u);
    EXPECT_EQ(view.LinkCount(), 0u);
    EXPECT_EQ(Pixel(10, 10), kWhite);
    EXPECT_FALSE(view.ScrollForward());
    EXPECT_FALSE(view.ScrollBackward());
    EXPECT_TRUE(view.PlainText().empty());
    backends::Tap(10, 10);
    PumpUntilIdle();

    db.Close(); // a closed database shows nothing either
    view.ShowRecord(tall);
    PumpUntilIdle();
    EXPECT_FALSE(HasBar());
    EXPECT_EQ(Pixel(10, 10), kWhite);
}

TEST_F(GlyphWndTest, TheWheelScrollsThreeListLinesANotchWithinTheRange) {
    Show(TallEntry());
    const int notch = 3 * ScaleForScreen(17);
    struct Case {
        int delta;
        int to;
    };
    const Case cases[] = {
        {-WHEEL_DELTA, notch},         {-2 * WHEEL_DELTA, 3 * notch}, {WHEEL_DELTA, 2 * notch},
        {-WHEEL_DELTA / 2, 2 * notch}, // half a notch waits for the other half
        {-WHEEL_DELTA / 2, 3 * notch}, {-100 * WHEEL_DELTA, 732},     {100 * WHEEL_DELTA, 0},
    };
    for (const Case& c : cases) {
        Wheel(c.delta);
        EXPECT_EQ(view.ScrollPosition(), c.to) << c.delta;
        EXPECT_EQ(GetScrollPos(control, SB_VERT), c.to) << c.delta;
    }
    view.ScrollToPosition(500);
    Wheel(-WHEEL_DELTA);
    PumpUntilIdle();
    EXPECT_EQ(Pixel(10, 0), PixelOf(ColourOf((500 + notch) / 100)));
}

TEST_F(GlyphWndTest, ReloadingWithFreshCachesKeepsTheRecord) {
    authoring::ContentBuilder builder;
    const auto category = builder.AddCategory(authoring::kNone, "Places");
    authoring::Markup markup;
    markup.Add(authoring::Paragraph().Lookup(41).Text("First"));
    markup.Add(authoring::Paragraph().Text("Fourth"));
    AddPictures(builder, markup);
    const auto entry = builder.AddEntry(category, "Reloaded", markup.Count(), markup.Bytes());
    Open(builder);
    Show(entry);
    const nlohmann::json before = State();
    view.ScrollToPosition(120);
    ASSERT_TRUE(view.ScrollForward());
    view.ReloadWithFreshCaches();
    PumpUntilIdle();
    EXPECT_EQ(view.Record(), entry);
    EXPECT_EQ(view.ScrollPosition(), 0);
    EXPECT_EQ(view.Focus(), std::nullopt);
    EXPECT_EQ(State(), before);
    EXPECT_EQ(CharacterCache::Get().Size(), 6u); // emptied, then "Fourth" alone
    EXPECT_EQ(view.PlainText(), u"First\nFourth\n");
}

TEST_F(GlyphWndTest, TheDatabasesFontTableOrTheBuiltInOneNeverAClosedOnes) {
    authoring::ContentBuilder withTable;
    const auto category = withTable.AddCategory(authoring::kNone, "Places");
    authoring::Markup markup;
    markup.Add(authoring::Paragraph().Text("Big"));
    const auto entry = withTable.AddEntry(category, "Big", markup.Count(), markup.Bytes());
    authoring::FontEntry big;
    big.height = -40;
    big.face = u"DejaVu Sans";
    withTable.appInfo.fontTable = withTable.AddRawRecord(0, authoring::FontTableRecord({big}));
    Open(withTable, "HL_Table.PDB");
    Show(entry);
    EXPECT_FALSE(FontTable::Get().UsesBuiltInTable());
    const int bigHeight = view.ContentSize().cy;

    authoring::ContentBuilder plain;
    const auto plainCategory = plain.AddCategory(authoring::kNone, "Places");
    plain.AddEntry(plainCategory, "Big", markup.Count(), markup.Bytes());
    Open(plain, "HL_Plain.PDB");
    view.ShowRecord(entry);
    EXPECT_TRUE(FontTable::Get().UsesBuiltInTable());
    EXPECT_LT(view.ContentSize().cy, bigHeight);

    Open(withTable, "HL_Table.PDB");
    view.ShowRecord(entry);
    EXPECT_FALSE(FontTable::Get().UsesBuiltInTable());
    db.Close();
    view.ShowRecord(entry);
    EXPECT_TRUE(FontTable::Get().UsesBuiltInTable());
}

TEST_F(GlyphWndTest, PlainTextFollowsTheLinesOfTheLayout) {
    authoring::ContentBuilder builder;
    const auto category = builder.AddCategory(authoring::kNone, "Places");
    authoring::Markup markup;
    markup.Add(authoring::Paragraph().Center().Font(1).Text("Museum"));
    markup.Add(authoring::Paragraph().Phone("555-0100"));
    markup.Add(authoring::Paragraph().ContinueRow().Column(64).Text("Open").LineBreak().Text("Daily"));
    const auto entry = builder.AddEntry(category, "Museum", markup.Count(), markup.Bytes());
    const auto text = builder.AddRecord(authoring::Kind::PlainText, authoring::PlainTextRecord("a b\n\nc"));
    Open(builder);
    Show(entry);
    EXPECT_EQ(view.PlainText(), u"Museum\n555-0100\nOpen\nDaily\n");
    view.ShowRecord(text);
    EXPECT_EQ(view.PlainText(), u"a b\n\nc\n");
}

TEST_F(GlyphWndTest, ABackBufferThatCannotBeMadeIsReportedAndNothingDrawn) {
    std::vector<std::u16string> failures;
    content::SetFailureReporter([&](const content::FailureReport& r) {
        if (r.kind == content::Failure::SystemCall)
            failures.emplace_back(r.text);
    });
    Show(TallEntry(), 100000); // three of these are more pixels than a bitmap may hold
    EXPECT_EQ(failures, std::vector<std::u16string>{u"GlyphWnd::CreateCompatibleBitmap"});
    EXPECT_EQ(Pixel(10, 10), kWhite);
    content::SetFailureReporter(nullptr);
}

// A display whose frames are watched: the keys' scroll is presented in a
// few frames, each moving as far as the time since the first asks.
class WatchedDisplay : public Display {
public:
    const char* Name() const override { return "watched"; }
    void Present(const FrameView&, std::span<const RECT>) override {
        if (onPresent)
            onPresent();
    }
    bool Wait(int) override { return false; }
    void Wake() override {}
    void SetCursorShape(CursorShape) override {}
    void SetBackground(bool) override {}
    bool AnimatesFrames() const override { return true; }
    bool SetClipboardText(std::u16string_view) override { return false; }
    std::u16string GetClipboardText() override { return {}; }
    std::function<void()> onPresent;
};

TEST_F(GlyphWndTest, OnAWatchedDisplayTheKeysScrollInAFewFrames) {
    Show(TallEntry());
    auto watched = std::make_unique<WatchedDisplay>();
    std::vector<std::pair<int, bool>> frames;
    watched->onPresent = [&] { frames.emplace_back(view.ScrollPosition(), view.Scrolling()); };
    auto headless = SetDisplay(std::move(watched));
    EXPECT_TRUE(view.ScrollForward());
    SetDisplay(std::move(headless));
    EXPECT_EQ(view.ScrollPosition(), 215);
    EXPECT_FALSE(view.Scrolling());
    ASSERT_GE(frames.size(), 2u);
    // Frames come at least 8 ms apart and the scroll ends 100 ms after the first.
    EXPECT_LE(frames.size(), 14u);
    EXPECT_EQ(frames.front().first, 1);
    EXPECT_EQ(frames.back().first, 215);
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_GT(frames[i].first, frames[i - 1].first);
    for (const auto& frame : frames)
        EXPECT_TRUE(frame.second);
}

} // namespace
