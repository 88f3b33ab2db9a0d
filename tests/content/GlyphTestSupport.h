// Shared pieces of the content engine's tests: a 96-dpi screen with the test
// fonts, a leaf of known size, a handler that records navigation, and a
// model over records held in memory.
#pragma once

#include "content/CharacterCache.h"
#include "content/ContentModel.h"
#include "content/FontTable.h"
#include "content/GlyphCharacter.h"
#include "content/GlyphLRBox.h"
#include "content/GlyphWrappableBox.h"
#include "content/LinkHandler.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/Screen.h"
#include "platform/kernel/Unicode.h"
#include "tests/support/fonts/TestFonts.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace content_test {

inline void UseScreen(const char* profile = "240x320@96") {
    testing_support::UseTestFonts();
    setenv("QUILLORA_SCREEN", profile, 1);
    plat::ReloadScreenProfile();
    ForgetScreenDpi();
}

// A leaf whose size is given, counting the times it is drawn.
class Block : public Glyph::Glyph {
public:
    Block(int w, int h, bool breaks = false) : width(w), height(h) { breakAfter = breaks; }

    void Draw(plat::Hdc, int x, int y, const plat::RECT& clip) override {
        const plat::RECT box{x, y, x + width, y + height};
        plat::RECT common;
        if (plat::IntersectRect(&common, &box, &clip))
            drawnAt.push_back({x, y});
    }
    plat::SIZE GetSize() override { return {width, height}; }
    bool Blank() const override { return blank; }
    Glyph* HitTest(int x, int y, plat::POINT pt) override {
        const plat::RECT box{x, y, x + width, y + height};
        return plat::PtInRect(&box, pt) ? this : nullptr;
    }

    int width, height;
    bool blank = false; // stands for a space
    std::vector<plat::POINT> drawnAt;
};

struct Navigation {
    std::string what;
    std::uint32_t record;
    friend bool operator==(const Navigation&, const Navigation&) = default;
};

class RecordingHandler : public Glyph::LinkHandler {
public:
    void ShowFootnote(std::uint32_t r) override { calls.push_back({"footnote", r}); }
    void JumpToRecord(std::uint32_t r) override { calls.push_back({"record", r}); }
    void JumpToCategory(std::uint32_t r) override { calls.push_back({"category", r}); }
    std::vector<Navigation> calls;
};

struct StoredRecord {
    std::uint8_t kind = 0;
    std::vector<std::uint8_t> bytes;
};

// A model with its own font table (built-in fonts) and character cache.
struct Engine {
    Engine() : model(Sources()) {}

    ContentModel::Sources Sources() {
        ContentModel::Sources s;
        s.records = [this](std::uint32_t i, std::uint8_t* kind, std::uint32_t* size) -> const std::uint8_t* {
            auto found = records.find(i);
            if (found == records.end())
                return nullptr;
            *kind = found->second.kind;
            *size = std::uint32_t(found->second.bytes.size());
            return found->second.bytes.data();
        };
        s.fonts = &fonts;
        s.characters = &cache;
        s.handler = &handler;
        return s;
    }

    // Builds from a copy of exactly `bytes`, so that a read past the end is
    // a read past the allocation.
    void Build(std::uint8_t kind, const std::vector<std::uint8_t>& bytes) {
        record = bytes;
        record.shrink_to_fit();
        model.Build(kind, record.empty() ? nullptr : record.data(), std::uint32_t(record.size()));
    }

    ~Engine() {
        model.Clear();
        cache.Clear();
        fonts.DeleteFonts();
    }

    FontTable fonts;
    CharacterCache cache;
    RecordingHandler handler;
    std::map<std::uint32_t, StoredRecord> records;
    std::vector<std::uint8_t> record;
    ContentModel model;
};

// The characters of a box's leaves, in order ('#' for a picture).
inline std::u16string TextOf(const Glyph::Glyph* box) {
    std::u16string text;
    for (const Glyph::Glyph* g : box->children) {
        if (auto* c = dynamic_cast<const Glyph::Character*>(g))
            text += c->ch;
        else if (g->children.empty())
            text += u'#';
        else
            text += TextOf(g);
    }
    return text;
}

inline std::string Utf8(const std::u16string& s) {
    return plat::Utf16ToUtf8(s);
}

} // namespace content_test
