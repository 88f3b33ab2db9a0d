// PNG encoding of what `quillora-tool render` writes for a 20 KB entry at
// 480 pixels and 192 dpi (480 x about 17,500 pixels, mostly white): the
// program's two encodings (Small for pictures that are kept, Fast for
// renders and screenshots), and the choices they were picked from, libpng's
// filters by zlib level and strategy, each with the size it gives. The floor
// beside them: zlib's fastest level over the same raw bytes, unfiltered.
#include "authoring/Synthetic.h"
#include "content/CharacterCache.h"
#include "content/ContentModel.h"
#include "content/FontTable.h"
#include "content/LinkHandler.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Png.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/Screen.h"
#include "platform/gfx/Surface.h"
#include "tests/support/fonts/TestFonts.h"

#include <benchmark/benchmark.h>
#include <csetjmp>
#include <cstdlib>
#include <png.h>
#include <vector>
#include <zlib.h>

namespace {

// The whole laid-out entry, painted as the tool's render paints it.
const plat::Surface& Rendered() {
    static const plat::Surface surface = [] {
        testing_support::UseTestFonts();
        setenv("QUILLORA_SCREEN", "480x640@192", 1);
        plat::ReloadScreenProfile();
        ForgetScreenDpi();
        authoring::SyntheticOptions options;
        options.entries = 1;
        options.entryBytes = 20 << 10;
        const authoring::SyntheticDatabase db(options);
        const authoring::Bytes entry = db.MakeRecord(db.FirstEntry()).bytes;
        const authoring::Bytes fonts = db.MakeRecord(db.RecordCount() - 1).bytes;
        FontTable::Get().SetFontRecord(fonts.data(), fonts.size());
        Glyph::NoNavigation handler;
        ContentModel::Sources sources;
        sources.fonts = &FontTable::Get();
        sources.characters = &CharacterCache::Get();
        sources.handler = &handler;
        ContentModel model(sources);
        model.Build(3, entry.data(), std::uint32_t(entry.size()));
        model.Root()->Layout(478);
        const plat::SIZE size = model.Root()->GetSize();
        plat::Surface s;
        s.Create(480, size.cy);
        const plat::RECT all{0, 0, 480, size.cy};
        const plat::Hdc dc = plat::CreateSurfaceDC(s, plat::POINT{}, {all});
        model.Root()->Draw(dc, 2, 0, all);
        plat::DeleteDC(dc);
        model.Clear();
        return s;
    }();
    return surface;
}

void Report(benchmark::State& state, std::size_t bytes) {
    const plat::Surface& s = Rendered();
    state.counters["png_kb"] = double(bytes) / 1024;
    state.counters["pixels"] = double(s.Width()) * s.Height();
    state.SetBytesProcessed(std::int64_t(state.iterations()) * s.Width() * s.Height() * 3);
}

void BM_EncodePng(benchmark::State& state) {
    const auto encoding = plat::PngEncoding(state.range(0));
    std::vector<std::uint8_t> out;
    for (auto _ : state)
        plat::EncodePng(Rendered(), out, encoding);
    Report(state, out.size());
}
BENCHMARK(BM_EncodePng)
    ->Arg(int(plat::PngEncoding::Small))
    ->Arg(int(plat::PngEncoding::Fast))
    ->ArgName("small0_fast1")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void NoFlush(png_structp) {}

// libpng with one filter set (PNG_ALL_FILTERS is its adaptive choice), a
// zlib level and strategy.
std::size_t Encode(const plat::Surface& s, int filters, int level, int strategy) {
    std::vector<std::uint8_t> out;
    std::vector<png_byte> row(std::size_t(s.Width()) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &out, Append, NoFlush);
    png_set_IHDR(png, info, png_uint_32(s.Width()), png_uint_32(s.Height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_set_compression_level(png, level);
    png_set_compression_strategy(png, strategy);
    png_write_info(png, info);
    for (int y = 0; y < s.Height(); ++y) {
        const std::uint32_t* src = s.Row(y);
        for (int x = 0; x < s.Width(); ++x) {
            row[std::size_t(x) * 3] = png_byte(src[x] >> 16);
            row[std::size_t(x) * 3 + 1] = png_byte(src[x] >> 8);
            row[std::size_t(x) * 3 + 2] = png_byte(src[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

void BM_Choice(benchmark::State& state) {
    const int filters[] = {PNG_ALL_FILTERS, PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_PAETH};
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_RLE};
    const int filter = filters[state.range(0)];
    const int level = int(state.range(1));
    const int strategy = strategies[state.range(2)];
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = Encode(Rendered(), filter, level, strategy);
    Report(state, bytes);
}
BENCHMARK(BM_Choice)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 6}, {0}})
    ->ArgsProduct({{1, 2, 3}, {1}, {1}})
    ->ArgNames({"filter", "level", "rle"})
    ->Unit(benchmark::kMillisecond);

// The floor: zlib's fastest level over the raw RGB rows, no filter.
void BM_ZlibLevel1Raw(benchmark::State& state) {
    const plat::Surface& s = Rendered();
    std::vector<std::uint8_t> raw;
    raw.reserve(std::size_t(s.Width()) * s.Height() * 3);
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            const std::uint32_t p = s.Row(y)[x];
            raw.insert(raw.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
        }
    std::vector<std::uint8_t> out(compressBound(uLong(raw.size())));
    uLongf length = 0;
    for (auto _ : state) {
        length = uLongf(out.size());
        compress2(out.data(), &length, raw.data(), uLong(raw.size()), 1);
    }
    Report(state, length);
}
BENCHMARK(BM_ZlibLevel1Raw)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
