// Lists of any length cost what a screenful costs: setting the row count of
// an owner-data list view and painting one screen of it, and paging the
// program's list over the same items, with 10, 10,000 and 1,000,000 rows.
// The "rows_asked" counter is the rows whose text was asked for per round:
// it stays at one screen whatever the length. A memcpy of one screen's
// pixels is the floor beside them.
#include "controls/HLListViewCtrl.h"
#include "platform/backends/HeadlessDisplay.h"
#include "platform/gfx/Screen.h"
#include "platform/ui/Display.h"
#include "platform/ui/Paint.h"
#include "platform/ui/controls/CommonControls.h"
#include "resources/Ids.h"
#include "tests/support/fonts/TestFonts.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace plat;

namespace {

constexpr int kListId = 100;
std::int64_t rowsAsked = 0;
std::u16string rowText;
bool reflect = false; // the program's list answers its own notifications

LRESULT ParentProc(Hwnd hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (header && reflect)
            return SendMessageW(header->hwndFrom, OCM__BASE + WM_NOTIFY, wParam, lParam);
        if (header && header->code == LVN_GETDISPINFOW && header->idFrom == kListId) {
            auto* info = reinterpret_cast<NMLVDISPINFOW*>(lParam);
            ++rowsAsked;
            rowText = u"Entry ";
            for (char c : std::to_string(info->item.iItem))
                rowText.push_back(char16_t(c));
            info->item.pszText = rowText.data();
            return TRUE;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A full screen at 192 dpi: a parent filling it and a list inside.
struct Screen {
    Hwnd parent;
    Hwnd list;
};

Screen MakeScreen() {
    static const bool done = [] {
        testing_support::UseTestFonts();
        setenv("QUILLORA_SCREEN", "480x640@192", 1);
        ReloadScreenProfile();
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
    reflect = false;
    Screen s;
    s.parent = CreateWindowExW(0, u"BenchParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 640, Hwnd(), Hmenu(),
                               {}, nullptr);
    s.list = CreateWindowExW(0, u"SysListView32", u"", res::kDropDownListStyle, 0, 0, 480, 640, s.parent,
                             Hmenu(std::uint32_t(kListId)), {}, nullptr);
    backends::PumpUntilIdle();
    return s;
}

void AddTextColumn(Hwnd list) {
    LVCOLUMNW column;
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
    column.cx = 440;
    column.pszText = u"";
    SendMessageW(list, LVM_INSERTCOLUMNW, 0, LPARAM(&column));
}

void BM_ListViewSetCountAndPaint(benchmark::State& state) {
    const Screen s = MakeScreen();
    AddTextColumn(s.list);
    const int n = int(state.range(0));
    rowsAsked = 0;
    for (auto _ : state) {
        SendMessageW(s.list, LVM_SETITEMCOUNT, WPARAM(n), 0);
        InvalidateRect(s.list, nullptr, TRUE);
        UpdateWindow(s.list);
    }
    state.counters["rows_asked"] = benchmark::Counter(double(rowsAsked), benchmark::Counter::kAvgIterations);
    ResetWindowSystem();
}
BENCHMARK(BM_ListViewSetCountAndPaint)->Arg(10)->Arg(10'000)->Arg(1'000'000);

// One screen at the end of the list: scrolling there reads no row above it.
void BM_ListViewPaintLastScreen(benchmark::State& state) {
    const Screen s = MakeScreen();
    AddTextColumn(s.list);
    const int n = int(state.range(0));
    SendMessageW(s.list, LVM_SETITEMCOUNT, WPARAM(n), 0);
    rowsAsked = 0;
    for (auto _ : state) {
        SendMessageW(s.list, LVM_ENSUREVISIBLE, WPARAM(n - 1), FALSE);
        InvalidateRect(s.list, nullptr, TRUE);
        UpdateWindow(s.list);
        SendMessageW(s.list, LVM_ENSUREVISIBLE, 0, FALSE);
    }
    state.counters["rows_asked"] = benchmark::Counter(double(rowsAsked), benchmark::Counter::kAvgIterations);
    ResetWindowSystem();
}
BENCHMARK(BM_ListViewPaintLastScreen)->Arg(10)->Arg(10'000)->Arg(1'000'000);

// The program's paged list: giving it the items, then a page far apart from
// the last each round, painted.
void BM_PagedListShowPage(benchmark::State& state) {
    const Screen s = MakeScreen();
    std::vector<std::uint32_t> items(std::size_t(state.range(0)));
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = std::uint32_t(i);
    std::int64_t titles = 0;
    CHLListViewCtrl::SetTitleSource([&titles](std::uint32_t record) {
        ++titles;
        return u"Entry " + std::u16string(1, char16_t(u'0' + record % 10));
    });
    CHLListViewCtrl list;
    list.Attach(s.list);
    reflect = true;
    AddTextColumn(s.list);
    list.SetPaging(true, 8);
    list.SetItems(&items, nullptr);
    const int pages = int((items.size() + 7) / 8);
    int page = 0;
    for (auto _ : state) {
        page = int((std::int64_t(page) + 7919) % pages);
        list.ShowPage(page);
        UpdateWindow(s.list);
    }
    state.counters["titles_asked"] = benchmark::Counter(double(titles), benchmark::Counter::kAvgIterations);
    ResetWindowSystem();
    CHLListViewCtrl::SetTitleSource(nullptr);
}
BENCHMARK(BM_PagedListShowPage)->Arg(10)->Arg(10'000)->Arg(1'000'000);

// Handing the paged list a new items array (what a screen does on each
// category) and painting its first page.
void BM_PagedListSetItems(benchmark::State& state) {
    const Screen s = MakeScreen();
    std::vector<std::uint32_t> items(std::size_t(state.range(0)));
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = std::uint32_t(i);
    CHLListViewCtrl::SetTitleSource([](std::uint32_t) { return std::u16string(u"Entry"); });
    CHLListViewCtrl list;
    list.Attach(s.list);
    reflect = true;
    AddTextColumn(s.list);
    list.SetPaging(true, 8);
    for (auto _ : state) {
        list.SetItems(&items, nullptr);
        UpdateWindow(s.list);
    }
    ResetWindowSystem();
    CHLListViewCtrl::SetTitleSource(nullptr);
}
BENCHMARK(BM_PagedListSetItems)->Arg(10)->Arg(10'000)->Arg(1'000'000);

// The floor beside them: copying one screen's pixels.
void BM_MemcpyScreen(benchmark::State& state) {
    std::vector<std::uint32_t> from(480 * 640, 0xFFFFFF), to(480 * 640);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(from.size() * 4));
}
BENCHMARK(BM_MemcpyScreen);

} // namespace

BENCHMARK_MAIN();
