// The record markup parser with layout, hit-testing and link rectangles, on
// arbitrary bytes. The first byte picks the record kind (entry or plain
// text) and the layout width; the rest is the record, held in an allocation
// of exactly its size so that any read past it is caught.
#include "content/CharacterCache.h"
#include "content/ContentModel.h"
#include "content/FontTable.h"
#include "content/LinkHandler.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/Screen.h"
#include "platform/gfx/Surface.h"
#include "platform/kernel/MessageBox.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Setup() {
    static const bool done = [] {
        setenv("QUILLORA_SCREEN", "240x320@96", 1);
        plat::ReloadScreenProfile();
        ForgetScreenDpi();
        plat::SetMessageBoxPresenter([](const plat::MessageBoxRequest&) { return plat::IDOK; });
        return true;
    }();
    (void)done;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    Setup();
    const std::uint8_t selector = data[0];
    const std::size_t length = size - 1;
    std::unique_ptr<std::uint8_t[]> record(new std::uint8_t[length ? length : 1]);
    if (length)
        std::memcpy(record.get(), data + 1, length);

    Glyph::NoNavigation handler;
    ContentModel::Sources sources;
    // Image records name themselves: every picture index finds the record.
    sources.records = [&](std::uint32_t, std::uint8_t* kind, std::uint32_t* s) -> const std::uint8_t* {
        *kind = (selector & 0x40) ? 12 : 0;
        *s = std::uint32_t(length);
        return record.get();
    };
    sources.fonts = &FontTable::Get();
    sources.characters = &CharacterCache::Get();
    sources.handler = &handler;
    ContentModel model(sources);
    model.Build((selector & 1) ? 14 : 3, record.get(), std::uint32_t(length));

    const int width = int(selector >> 1) * 4 - 40;
    Glyph::TBBox* root = model.Root();
    root->Layout(width);
    const plat::SIZE size2 = root->GetSize();
    root->HitTest(2, 0, {size2.cx / 2, size2.cy / 2});
    plat::RECT rect;
    // Each rectangle is a walk from the root; the first links show every way
    // the walk can go, and an input of thousands would spend its run here.
    constexpr std::size_t kLinksMeasured = 64;
    for (std::size_t i = 0; i < model.Links().size() && i < kLinksMeasured; ++i)
        if (Glyph::Glyph* first = model.Links()[i]->GetGlyph(0))
            root->GetGlyphRect(first, 2, 0, rect);
    static plat::Surface surface;
    if (surface.Empty())
        surface.Create(240, 320);
    const plat::Hdc dc = plat::CreateSurfaceDC(surface, plat::POINT{}, {plat::RECT{0, 0, 240, 320}});
    root->Draw(dc, 2, 0, {0, 0, 240, 320});
    plat::DeleteDC(dc);
    model.Clear();
    if (CharacterCache::Get().Size() > 100000)
        CharacterCache::Get().Clear();
    // Registered after the graphics layer's tables exist, so it runs before
    // they are destroyed at exit.
    static const bool releaseAtExit = [] {
        std::atexit([] {
            CharacterCache::Get().Clear();
            FontTable::Get().DeleteFonts();
        });
        return true;
    }();
    (void)releaseAtExit;
    return 0;
}
