// The content view on a 480x640 screen at 192 dpi, filling the work area
// (480 x 536): showing a 20 KB and a 1 MB entry (parse, both layouts, the
// first render of the back buffer and the first paint), one pixel of
// scrolling served from the back buffer (WM_VSCROLL SB_LINEDOWN and the
// paint of the uncovered row), a jump of the thumb far enough that the whole
// buffer is drawn again, and a wheel notch that stays within it. Beside
// them: drawing one client-sized screen of the same tree, and memcpy of one
// screen's pixels and of the buffer's.
#include "authoring/Synthetic.h"
#include "content/CharacterCache.h"
#include "content/ContentModel.h"
#include "content/FontTable.h"
#include "content/LinkHandler.h"
#include "controls/GlyphWnd.h"
#include "platform/backends/HeadlessDisplay.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/Screen.h"
#include "platform/gfx/Surface.h"
#include "platform/gfx/TextOut.h"
#include "platform/kernel/Unicode.h"
#include "platform/ui/Display.h"
#include "platform/ui/Paint.h"
#include "platform/ui/controls/CommonControls.h"
#include "store/PdbFile.h"
#include "tests/support/fonts/TestFonts.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace plat;

namespace {

class NoNavigation : public Glyph::LinkHandler {
public:
    void ShowFootnote(std::uint32_t) override {}
    void JumpToRecord(std::uint32_t) override {}
    void JumpToCategory(std::uint32_t) override {}
};

// A database of one synthetic entry of about `bytes` of markup, written
// once per size into a temporary folder that goes when the program ends.
struct Database {
    CPdbFile file;
    std::uint32_t entry = 0;
};

const std::filesystem::path& Folder() {
    static const struct Made {
        std::filesystem::path path;
        Made() {
            path = std::filesystem::temp_directory_path() /
                   ("quillora-glyphwnd-bench-" + std::to_string(getpid()));
            std::filesystem::create_directories(path);
        }
        ~Made() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } made;
    return made.path;
}

Database& DatabaseOf(std::uint32_t bytes) {
    static std::map<std::uint32_t, std::unique_ptr<Database>> made;
    auto found = made.find(bytes);
    if (found != made.end())
        return *found->second;
    authoring::SyntheticOptions options;
    options.entries = 1;
    options.entryBytes = bytes;
    const authoring::SyntheticDatabase synthetic(options);
    const std::filesystem::path path = Folder() / ("HL_Bench" + std::to_string(bytes) + ".PDB");
    auto db = std::make_unique<Database>();
    if (!synthetic.WriteTo(path.string()) || db->file.Open(Widen(path.string())) != CPdbFile::Ok)
        std::abort();
    db->entry = std::uint32_t(synthetic.FirstEntry());
    return *made.emplace(bytes, std::move(db)).first->second;
}

LRESULT ParentProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The view in a static filling the work area of a full-screen parent.
struct Screen {
    NoNavigation navigation;
    GlyphWnd view{&navigation};
    Hwnd parent;
    Hwnd control;
    Database* db = nullptr;
};

std::unique_ptr<Screen> MakeScreen(std::uint32_t bytes) {
    static const bool done = [] {
        testing_support::UseTestFonts();
        setenv("QUILLORA_SCREEN", "480x640@192", 1);
        ReloadScreenProfile();
        ForgetScreenDpi();
        backends::InstallHeadless().SetStarveLimit(10);
        RegisterControlClasses();
        WNDCLASSW wc;
        wc.lpfnWndProc = &ParentProc;
        wc.hbrBackground = COLOR_WINDOW + 1;
        wc.lpszClassName = u"BenchParent";
        RegisterClassW(&wc);
        return true;
    }();
    (void)done;
    ResetWindowSystem();
    auto s = std::make_unique<Screen>();
    s->db = &DatabaseOf(bytes);
    GlyphWnd::SetDatabaseSource([db = &s->db->file] { return db; });
    const RECT work = GetWorkArea();
    s->parent = CreateWindowExW(0, u"BenchParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, Hwnd(),
                                Hmenu(), {}, nullptr);
    s->control =
        CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE | 0x100, work.left, work.top,
                        work.right - work.left, work.bottom - work.top, s->parent, Hmenu(1012), {}, nullptr);
    s->view.Attach(s->control);
    backends::PumpUntilIdle();
    return s;
}

void Finish(std::unique_ptr<Screen>& s, benchmark::State& state) {
    state.counters["content_height"] = double(s->view.ContentSize().cy);
    state.counters["client_height"] = double(s->view.BufferSize().cy / 3);
    ResetWindowSystem();
    s.reset();
    GlyphWnd::SetDatabaseSource({});
}

void BM_ShowRecord(benchmark::State& state) {
    auto s = MakeScreen(std::uint32_t(state.range(0)));
    for (auto _ : state) {
        s->view.ShowRecord(s->db->entry);
        UpdateWindow(s->control);
    }
    Finish(s, state);
}
BENCHMARK(BM_ShowRecord)->Arg(20 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// One pixel at a time down and back up over a hundred rows, which the buffer
// holds: a copy of the client a row up and the paint of one row.
void BM_ScrollStepFromBuffer(benchmark::State& state) {
    auto s = MakeScreen(20 << 10);
    s->view.ShowRecord(s->db->entry);
    const int start = 2000;
    s->view.ScrollToPosition(start);
    UpdateWindow(s->control);
    const int top = s->view.BufferTop();
    WORD request = SB_LINEDOWN;
    for (auto _ : state) {
        const int at = s->view.ScrollPosition();
        if (at >= start + 100)
            request = SB_LINEUP;
        else if (at <= start)
            request = SB_LINEDOWN;
        SendMessageW(s->control, WM_VSCROLL, MAKEWPARAM(request, 0), 0);
    }
    state.counters["buffer_renders"] = s->view.BufferTop() == top ? 0 : 1;
    Finish(s, state);
}
BENCHMARK(BM_ScrollStepFromBuffer)->Unit(benchmark::kMicrosecond);

// The thumb jumps between two places three buffers apart: each jump draws
// the whole buffer (three client heights) and paints the client from it.
void BM_JumpRendersWholeBuffer(benchmark::State& state) {
    auto s = MakeScreen(std::uint32_t(state.range(0)));
    s->view.ShowRecord(s->db->entry);
    const int middle = s->view.ContentSize().cy / 2;
    const int apart = 3 * s->view.BufferSize().cy;
    bool there = false;
    for (auto _ : state) {
        s->view.ScrollToPosition(there ? middle + apart : middle);
        there = !there;
    }
    Finish(s, state);
}
BENCHMARK(BM_JumpRendersWholeBuffer)->Arg(20 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// A wheel notch down and back up (three list lines, 102 rows here): the
// rows it shows lie in the buffer, so this is what a jump costs besides
// drawing (moving the client's pixels, painting the rows uncovered, the bar).
void BM_WheelWithinBuffer(benchmark::State& state) {
    auto s = MakeScreen(std::uint32_t(state.range(0)));
    s->view.ShowRecord(s->db->entry);
    s->view.ScrollToPosition(s->view.ContentSize().cy / 2);
    UpdateWindow(s->control);
    const int top = s->view.BufferTop();
    bool down = true;
    for (auto _ : state) {
        SendMessageW(s->control, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(down ? -WHEEL_DELTA : WHEEL_DELTA))),
                     0);
        down = !down;
    }
    state.counters["buffer_renders"] = s->view.BufferTop() == top ? 0 : 1;
    Finish(s, state);
}
BENCHMARK(BM_WheelWithinBuffer)->Arg(20 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

// One client-sized screen of the same tree drawn at the same place, on white.
void BM_DrawOneScreen(benchmark::State& state) {
    auto s = MakeScreen(std::uint32_t(state.range(0)));
    s->view.ShowRecord(s->db->entry); // the font table and the view's width
    const int width = s->view.BufferSize().cx;
    const int height = s->view.BufferSize().cy / 3;
    ContentModel::Sources sources;
    sources.fonts = &FontTable::Get();
    sources.characters = &CharacterCache::Get();
    sources.handler = &s->navigation;
    ContentModel model(sources);
    std::uint8_t kind = 0;
    std::uint32_t size = 0;
    const std::uint8_t* bytes = s->db->file.GetRecord(s->db->entry, &kind, &size);
    model.Build(kind, bytes, size);
    model.Root()->Layout(width - 2);
    const int middle = model.Root()->GetSize().cy / 2;
    Surface surface;
    surface.Create(width, height);
    const RECT all{0, 0, width, height};
    const Hdc dc = CreateSurfaceDC(surface, POINT{}, {all});
    for (auto _ : state) {
        const COLORREF old = SetBkColor(dc, 0xFFFFFF);
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &all, u"", 0, nullptr);
        SetBkColor(dc, old);
        model.Root()->Draw(dc, 2, -middle, all);
        benchmark::ClobberMemory();
    }
    DeleteDC(dc);
    Finish(s, state);
}
BENCHMARK(BM_DrawOneScreen)->Arg(20 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void Memcpy(benchmark::State& state, std::size_t pixels) {
    std::vector<std::uint32_t> from(pixels, 0xFFFFFF), to(pixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(pixels * 4));
}

// The floors: one screen's pixels, and the back buffer's (480 x 3 x 536).
void BM_MemcpyScreen(benchmark::State& state) {
    Memcpy(state, 480 * 640);
}
BENCHMARK(BM_MemcpyScreen)->Unit(benchmark::kMicrosecond);

void BM_MemcpyBuffer(benchmark::State& state) {
    Memcpy(state, 480 * 3 * 536);
}
BENCHMARK(BM_MemcpyBuffer)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
