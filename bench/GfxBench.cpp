// Drawing costs beside their physical limits: a full-screen blit against
// memcpy of the same bytes, glyphs rasterised once and blended many times,
// JPEG decoding and nearest-neighbour resizing of screen-sized pictures.
#include "authoring/Images.h"
#include "content/Picture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Draw.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/LogFont.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/Screen.h"
#include "platform/gfx/TextOut.h"
#include "tests/support/fonts/TestFonts.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace plat;

namespace {

void Setup() {
    static const bool done = [] {
        testing_support::UseTestFonts();
        setenv("QUILLORA_SCREEN", "480x640@96", 1);
        ReloadScreenProfile();
        ForgetScreenDpi();
        return true;
    }();
    (void)done;
}

Hfont MakeFont(LONG height, BYTE quality) {
    LOGFONTW lf;
    lf.lfHeight = height;
    lf.lfQuality = quality;
    SetFaceName(lf, u"Tahoma");
    return CreateFontIndirectW(lf);
}

constexpr char16_t kGlyphs[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.,;:";
constexpr int kGlyphCount = int(sizeof kGlyphs / sizeof kGlyphs[0]) - 1;

void BM_GlyphCold(benchmark::State& state) {
    Setup();
    Surface s;
    s.Create(480, 64);
    const Hdc dc = CreateSurfaceDC(s, POINT{}, {RECT{0, 0, 480, 64}});
    for (auto _ : state) {
        // A new face instance each round: every glyph is rasterised anew.
        const Hfont font = MakeFont(-14, BYTE(state.range(0)));
        const Hgdiobj old = SelectObject(dc, font);
        SIZE size;
        GetTextExtentPoint32W(dc, kGlyphs, kGlyphCount, &size);
        benchmark::DoNotOptimize(size);
        SelectObject(dc, old);
        DeleteObject(font);
    }
    state.SetItemsProcessed(state.iterations() * kGlyphCount);
    DeleteDC(dc);
}
BENCHMARK(BM_GlyphCold)->Arg(0)->Arg(5)->ArgName("quality");

void BM_GlyphWarm(benchmark::State& state) {
    Setup();
    Surface s;
    s.Create(480, 640);
    const Hdc dc = CreateSurfaceDC(s, POINT{}, {RECT{0, 0, 480, 640}});
    const Hfont font = MakeFont(-14, BYTE(state.range(0)));
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    ExtTextOutW(dc, 0, 0, 0, nullptr, u"e", 1, nullptr);
    int x = 0;
    for (auto _ : state) {
        ExtTextOutW(dc, x, 100, 0, nullptr, state.range(1) ? u"e" : u" ", 1, nullptr);
        x = (x + 9) % 460;
    }
    state.SetItemsProcessed(state.iterations());
    DeleteDC(dc);
    DeleteObject(font);
}
BENCHMARK(BM_GlyphWarm)->Args({0, 1})->Args({5, 1})->Args({0, 0})->ArgNames({"quality", "ink"});

void BM_BitBltScreen(benchmark::State& state) {
    Setup();
    Surface screen;
    screen.Create(480, 640);
    const Hdc target = CreateSurfaceDC(screen, POINT{}, {RECT{0, 0, 480, 640}});
    const Hdc memory = CreateCompatibleDC(target);
    const Hbitmap buffer = CreateCompatibleBitmap(target, 480, 640);
    SelectObject(memory, buffer);
    for (auto _ : state) {
        BitBlt(target, 0, 0, 480, 640, memory, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 480 * 640 * 4);
    DeleteDC(memory);
    DeleteDC(target);
    DeleteObject(buffer);
}
BENCHMARK(BM_BitBltScreen);

// The fonts one screen makes and deletes again when it goes: faces by
// name and by fallback, regular, bold and italic, at the sizes screens use.
void BM_ScreenFonts(benchmark::State& state) {
    Setup();
    struct Request {
        const char16_t* face;
        LONG height;
        LONG weight;
        BYTE italic;
    };
    static constexpr Request kRequests[] = {
        {u"Tahoma", -11, 400, 0},      {u"Tahoma", -11, 700, 0}, {u"Tahoma", -13, 700, 0},
        {u"Tahoma", -17, 400, 0},      {u"Tahoma", -11, 400, 1}, {u"", 0, 400, 0},
        {u"Courier New", -12, 400, 0}, {u"Tahoma", -8, 400, 0},
    };
    for (auto _ : state) {
        for (const Request& r : kRequests) {
            LOGFONTW lf;
            lf.lfHeight = r.height;
            lf.lfWeight = r.weight;
            lf.lfItalic = r.italic;
            SetFaceName(lf, r.face);
            const Hfont font = CreateFontIndirectW(lf);
            benchmark::DoNotOptimize(font);
            DeleteObject(font);
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(std::size(kRequests)));
}
BENCHMARK(BM_ScreenFonts);

void BM_MemcpyScreen(benchmark::State& state) {
    std::vector<std::uint32_t> from(480 * 640, 1), to(480 * 640);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 480 * 640 * 4);
}
BENCHMARK(BM_MemcpyScreen);

authoring::Image Scene(int w, int h) {
    authoring::Image image(w, h);
    image.VerticalGradient(0, h, {30, 60, 120}, {250, 200, 150});
    image.FillCircle(w / 2, h / 2, h / 4, {255, 220, 0});
    image.DrawText(10, 10, "HARBOURTON", 4, {255, 255, 255});
    return image;
}

void BM_JpegDecode640x480(benchmark::State& state) {
    Setup();
    const auto jpeg = authoring::EncodeJpeg(Scene(640, 480));
    for (auto _ : state) {
        Picture p;
        benchmark::DoNotOptimize(p.Decode(jpeg.data(), jpeg.size()));
    }
    state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_JpegDecode640x480);

void BM_Resize240To480(benchmark::State& state) {
    Setup();
    const auto bmp = authoring::EncodeBmp(Scene(240, 320));
    Picture source;
    source.Decode(bmp.data(), bmp.size());
    for (auto _ : state) {
        Picture p;
        p = source;
        benchmark::DoNotOptimize(p.Resize(480, 640));
    }
    state.SetItemsProcessed(state.iterations() * 480 * 640);
}
BENCHMARK(BM_Resize240To480);

} // namespace

BENCHMARK_MAIN();
