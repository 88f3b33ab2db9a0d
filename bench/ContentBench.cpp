// The content engine on entries of 1 KB, 20 KB and 1 MB of markup: parsing
// alone (one pass: its rate should not fall with size), parse + layout +
// paint of the first 480 x 640 screen as the detail view shows it, and
// layout alone of the 1 MB entry at two widths. memchr over the same bytes
// is the physical limit of one pass. The character cache stays warm across
// iterations, as it does across the records of a session.
#include "authoring/Synthetic.h"
#include "content/CharacterCache.h"
#include "content/ContentModel.h"
#include "content/FontTable.h"
#include "content/LinkHandler.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/Screen.h"
#include "platform/gfx/Surface.h"
#include "tests/support/fonts/TestFonts.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

struct Corpus {
    authoring::Bytes entry;
    authoring::Bytes fontTable;
};

const Corpus& EntryOf(std::uint32_t bytes) {
    static std::map<std::uint32_t, Corpus> made;
    auto found = made.find(bytes);
    if (found != made.end())
        return found->second;
    static const bool setup = [] {
        testing_support::UseTestFonts();
        setenv("QUILLORA_SCREEN", "480x640@192", 1);
        plat::ReloadScreenProfile();
        ForgetScreenDpi();
        return true;
    }();
    (void)setup;
    authoring::SyntheticOptions options;
    options.entries = 1;
    options.entryBytes = bytes;
    authoring::SyntheticDatabase db(options);
    Corpus corpus{db.MakeRecord(db.FirstEntry()).bytes, db.MakeRecord(db.RecordCount() - 1).bytes};
    return made.emplace(bytes, std::move(corpus)).first->second;
}

struct Engine {
    explicit Engine(const Corpus& c) : corpus(c), model(Sources()) {
        FontTable::Get().SetFontRecord(corpus.fontTable.data(), corpus.fontTable.size());
    }
    ContentModel::Sources Sources() {
        ContentModel::Sources s;
        s.records = [](std::uint32_t, std::uint8_t*, std::uint32_t*) -> const std::uint8_t* {
            return nullptr;
        };
        s.fonts = &FontTable::Get();
        s.characters = &CharacterCache::Get();
        s.handler = &handler;
        return s;
    }
    void Build() { model.Build(3, corpus.entry.data(), std::uint32_t(corpus.entry.size())); }

    const Corpus& corpus;
    Glyph::NoNavigation handler;
    ContentModel model;
};

std::size_t Leaves(const Glyph::Glyph* g) {
    if (g->children.empty())
        return 1;
    std::size_t n = 0;
    for (const Glyph::Glyph* c : g->children)
        n += Leaves(c);
    return n;
}

void BM_Parse(benchmark::State& state) {
    Engine e(EntryOf(std::uint32_t(state.range(0))));
    for (auto _ : state) {
        e.Build();
        benchmark::DoNotOptimize(e.model.Root());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(e.corpus.entry.size()));
    state.counters["glyphs"] = double(Leaves(e.model.Root()));
    state.counters["cached"] = double(CharacterCache::Get().Size());
}
BENCHMARK(BM_Parse)->Arg(1 << 10)->Arg(20 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

void BM_ParseLayoutPaintScreen(benchmark::State& state) {
    Engine e(EntryOf(std::uint32_t(state.range(0))));
    plat::Surface surface;
    surface.Create(480, 640);
    const plat::RECT screen{0, 0, 480, 640};
    const plat::Hdc dc = plat::CreateSurfaceDC(surface, plat::POINT{}, {screen});
    for (auto _ : state) {
        e.Build();
        e.model.Root()->Layout(480 - 2);
        e.model.Root()->Draw(dc, 2, 0, screen);
        benchmark::ClobberMemory();
    }
    plat::DeleteDC(dc);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(e.corpus.entry.size()));
    state.counters["height"] = double(e.model.Root()->GetSize().cy);
}
BENCHMARK(BM_ParseLayoutPaintScreen)
    ->Arg(1 << 10)
    ->Arg(20 << 10)
    ->Arg(1 << 20)
    ->Unit(benchmark::kMicrosecond);

void BM_Layout1MB(benchmark::State& state) {
    Engine e(EntryOf(1 << 20));
    e.Build();
    const int width = int(state.range(0));
    for (auto _ : state) {
        e.model.Root()->Layout(width);
        benchmark::DoNotOptimize(e.model.Root()->GetSize());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(e.corpus.entry.size()));
    state.counters["height"] = double(e.model.Root()->GetSize().cy);
}
BENCHMARK(BM_Layout1MB)->Arg(478)->Arg(236)->Unit(benchmark::kMillisecond);

// One pass over the same bytes that does nothing but find the terminators.
void BM_MemchrSameBytes(benchmark::State& state) {
    const Corpus& c = EntryOf(std::uint32_t(state.range(0)));
    for (auto _ : state) {
        std::size_t zeros = 0;
        const std::uint8_t* p = c.entry.data();
        const std::uint8_t* end = p + c.entry.size();
        while (const void* hit = std::memchr(p, 0, std::size_t(end - p))) {
            ++zeros;
            p = static_cast<const std::uint8_t*>(hit) + 1;
        }
        benchmark::DoNotOptimize(zeros);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(c.entry.size()));
}
BENCHMARK(BM_MemchrSameBytes)->Arg(1 << 10)->Arg(20 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
