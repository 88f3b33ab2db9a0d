// The content of one record as the content view shows it: the glyph tree
// built from the record's bytes and the links the markup declares, in
// markup order. It needs no window: the view lays the tree out, paints it
// and hit-tests it, and owns only this model.
//
// Records are hostile. Parsing is one forward pass that never reads past
// the record's end; damaged markup ends the build where it can no longer be
// read, and what was built so far is shown. Pictures are decoded once per
// record index per build, within a budget of pixel bytes per record.
#pragma once

#include "content/GlyphTBBox.h"
#include "content/Link.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

struct CachedFont;
class CharacterCache;
class FontTable;
class Picture;

namespace Glyph {
class Image;
class LinkHandler;
} // namespace Glyph

class ContentModel {
public:
    // A record of the open database: its bytes, kind and size; null when
    // there is no such record.
    using RecordSource =
        std::function<const std::uint8_t*(std::uint32_t index, std::uint8_t* kind, std::uint32_t* size)>;
    // Decodes an image record into a picture; false when it holds none.
    using PictureDecoder = std::function<bool(const std::uint8_t* bytes, std::size_t size, Picture& out)>;

    struct Sources {
        RecordSource records;
        FontTable* fonts = nullptr;
        CharacterCache* characters = nullptr;
        PictureDecoder decode; // empty: Picture::Decode
        Glyph::LinkHandler* handler = nullptr;
        // Boxes, pictures and unshared characters one record may make; a
        // record of nothing but line breaks or links would otherwise cost a
        // hundred times its size. Building stops there.
        std::size_t glyphBudget = std::size_t(1) << 20;
    };

    // Pixel bytes all pictures of one record may take together.
    static constexpr std::uint64_t kPictureBudget = std::uint64_t(64) << 20;

    explicit ContentModel(Sources sources);
    ~ContentModel();
    ContentModel(const ContentModel&) = delete;
    ContentModel& operator=(const ContentModel&) = delete;

    // Clears, then builds the tree of a record of the given kind: entries
    // (3) through ParseMarkup, plain text (14) through ParsePlainText; any
    // other kind gives an empty root.
    void Build(std::uint8_t kind, const std::uint8_t* record, std::uint32_t size);
    // Both expect an empty root and no links (as after Clear).
    void ParseMarkup(const std::uint8_t* record, std::uint32_t size);
    void ParsePlainText(const std::uint8_t* record, std::uint32_t size);
    // Deletes the tree (shared characters stay in their cache) and the links.
    void Clear();
    // After the font settings changed: the tree first, then the fonts, then
    // the characters that were measured in them, so that no glyph is left
    // pointing at a font or a character that is gone.
    void ClearWithCaches();

    Glyph::TBBox* Root() { return root.get(); }
    const std::vector<std::unique_ptr<Glyph::Link>>& Links() const { return links; }
    std::uint8_t Kind() const { return kind; }

    // What the tree was built from, for dumps: the font number and underline
    // of a font the parser asked for, and the record a picture came from.
    struct FontKey {
        int number = 0;
        bool underline = false;
    };
    FontKey FontOf(const CachedFont* font) const;
    std::uint32_t RecordOf(const Glyph::Image* image) const;

private:
    struct Parser;

    Sources sources;
    std::unique_ptr<Glyph::TBBox> root;
    std::vector<std::unique_ptr<Glyph::Link>> links;
    std::uint8_t kind = 0;
    std::map<const CachedFont*, FontKey> fontKeys;
    std::unordered_map<const Glyph::Image*, std::uint32_t> imageRecords;
};
