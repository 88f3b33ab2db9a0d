#include "content/ContentModel.h"

#include "content/CharacterCache.h"
#include "content/FontTable.h"
#include "content/GlyphCharacter.h"
#include "content/GlyphImage.h"
#include "content/GlyphLRBox.h"
#include "content/GlyphWrappableBox.h"
#include "content/Picture.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/kernel/Unicode.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

constexpr std::uint32_t kTitleOffsetField = 6;
constexpr std::uint32_t kCountField = 8;
constexpr std::uint32_t kFirstParagraph = 10;
constexpr std::uint8_t kHiddenStyle = 62;
constexpr std::uint8_t kPictureStyle = 63;
constexpr std::uint8_t kImageKind = 12;
constexpr std::uint8_t kEntryKind = 3;
constexpr std::uint8_t kPlainTextKind = 14;
constexpr plat::COLORREF kLinkColor = 0xFF0000;
constexpr char16_t kReplacement = 0xFFFD;

std::uint16_t ReadU16(const std::uint8_t* p) {
    return std::uint16_t((p[0] << 8) | p[1]);
}

bool IsContinuation(std::uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// Bytes a character announces by its first byte.
std::uint32_t SequenceLength(std::uint8_t b) {
    if (b < 0xC0)
        return 1;
    if (b < 0xE0)
        return 2;
    if (b < 0xF0)
        return 3;
    if (b < 0xF8)
        return 4;
    if (b < 0xFC)
        return 5;
    return 6;
}

// One character from text[0..available); `used` gets the bytes it takes.
// A sequence ends early at a byte that cannot continue it, so a damaged
// character never swallows the characters after it. Anything that is not
// a well-formed character of the Basic Multilingual Plane gives U+FFFD:
// a glyph holds one UTF-16 unit.
char16_t DecodeUtf8(const std::uint8_t* text, std::uint32_t available, std::uint32_t& used) {
    const std::uint8_t first = text[0];
    const std::uint32_t length = SequenceLength(first);
    if (length == 1) {
        used = 1;
        return first < 0x80 ? char16_t(first) : kReplacement;
    }
    used = 1;
    while (used < length && used < available && IsContinuation(text[used]))
        ++used;
    if (used < length || length > 3)
        return kReplacement;
    std::uint32_t code = first & (length == 2 ? 0x1F : 0x0F);
    for (std::uint32_t i = 1; i < length; ++i)
        code = (code << 6) | (text[i] & 0x3F);
    const std::uint32_t minimum = length == 2 ? 0x80 : 0x800;
    if (code < minimum || (code >= 0xD800 && code <= 0xDFFF))
        return kReplacement;
    return char16_t(code);
}

// A string of the record up to its NUL or the record's end.
std::string_view Terminated(const std::uint8_t* record, std::uint32_t size, std::uint32_t at) {
    if (at >= size)
        return {};
    const char* start = reinterpret_cast<const char*>(record + at);
    const std::string_view rest(start, size - at);
    return rest.substr(0, rest.find('\0'));
}

} // namespace

struct ContentModel::Parser {
    Parser(ContentModel& m, const std::uint8_t* r, std::uint32_t s) : model(m), record(r), size(s) {}

    ContentModel& model;
    const std::uint8_t* record;
    std::uint32_t size;
    std::uint32_t p = 0;

    Glyph::LRBox* row = nullptr;
    Glyph::WrappableBox* flow = nullptr;
    std::uint64_t pictureBytes = 0;
    std::size_t made = 0; // boxes, pictures and unshared characters

    // The shared ASCII characters of the current font and colour: most text
    // is ASCII, and this spares the cache's lookup for nearly every byte.
    std::array<Glyph::Character*, 128> ascii{};
    std::array<std::uint32_t, 128> asciiStamp{};
    std::uint32_t stamp = 1;
    // The font and colour the table's entries of this stamp were made for.
    const CachedFont* asciiFont = nullptr;
    plat::COLORREF asciiColor = 0;
    std::map<std::uint32_t, std::unique_ptr<Picture>> pictures; // null: no picture there

    // The paragraph's attributes.
    int align = 0;
    int fixedX = 0;
    bool newColumn = false;
    plat::COLORREF color = 0;
    Glyph::Link* link = nullptr;
    bool underline = false;
    CachedFont* font = nullptr;
    bool utf8 = true;     // the font reads text as UTF-8 (character set 0)
    bool textUtf8 = true; // and the text in hand is valid UTF-8

    void ResetAttributes() {
        align = 0;
        fixedX = 0;
        newColumn = false;
        color = 0;
        link = nullptr;
        underline = false;
    }

    // False when the record has made as many glyphs as one record may.
    bool Spend() {
        if (made >= model.sources.glyphBudget)
            return false;
        ++made;
        return true;
    }

    bool NewRow() {
        if (!Spend())
            return false;
        row = new Glyph::LRBox();
        model.root->AddChild(row);
        flow = nullptr;
        return true;
    }

    bool NewFlow() {
        if (!Spend())
            return false;
        flow = new Glyph::WrappableBox(align, fixedX);
        row->AddChild(flow);
        return true;
    }

    void UseFont(int number, Underline under) {
        font = model.sources.fonts->GetFont(number, under);
        const int resolved = number < model.sources.fonts->Count() ? number : 0;
        model.fontKeys.emplace(font, FontKey{resolved, under == Underline::Yes});
        plat::LOGFONTW description{};
        const bool known =
            font && font->font && plat::GetObjectW(font->font, int(sizeof(description)), &description) > 0;
        utf8 = !known || description.lfCharSet == 0;
        // The colour was set before, and both stay for the paragraph; most
        // paragraphs keep those of the one before.
        if (font != asciiFont || color != asciiColor) {
            ++stamp;
            asciiFont = font;
            asciiColor = color;
        }
    }

    Glyph::Character* Ascii(char16_t ch) {
        if (asciiStamp[ch] != stamp) {
            ascii[ch] = model.sources.characters->GetCharacter(ch, font, color, nullptr);
            asciiStamp[ch] = stamp;
        }
        return ascii[ch];
    }

    bool AddCharacter(char16_t ch, Glyph::WrappableBox* to) {
        if (link && !Spend())
            return false;
        Glyph::Character* glyph =
            !link && ch < 128 ? Ascii(ch) : model.sources.characters->GetCharacter(ch, font, color, link);
        to->AddChild(glyph);
        if (link)
            link->AddGlyph(glyph);
        return true;
    }

    // The characters from p up to `end`, which holds neither 0x00 nor 0x0A,
    // into one flow; false when the record's budget ran out.
    bool AddText(std::uint32_t end, Glyph::WrappableBox* to) {
        // At most one glyph a byte: one allocation for the stretch, growing
        // geometrically where continued paragraphs add to the same flow.
        std::vector<Glyph::Glyph*>& children = to->children;
        const std::size_t wanted = children.size() + (end - p);
        if (wanted > children.capacity())
            children.reserve(std::max(wanted, 2 * children.capacity()));
        while (p < end) {
            if (!link) {
                // Locals, so that the stores into children need not reload them.
                const std::uint8_t* bytes = record;
                const std::uint32_t* stamps = asciiStamp.data();
                Glyph::Character* const* glyphs = ascii.data();
                const std::uint32_t current = stamp;
                std::uint32_t at = p;
                while (at < end && bytes[at] < 0x80 && stamps[bytes[at]] == current)
                    children.push_back(glyphs[bytes[at++]]);
                p = at;
                if (p < end && record[p] < 0x80) {
                    children.push_back(Ascii(record[p++]));
                    continue;
                }
            }
            if (p < end && !AddCharacter(NextCharacter(), to))
                return false;
        }
        return true;
    }

    // Where the text at p stops: its line break, its NUL or the record's end.
    std::uint32_t TextEnd() const {
        const std::uint8_t* from = record + p;
        std::size_t length = size - p;
        if (const void* nul = std::memchr(from, 0, length))
            length = std::size_t(static_cast<const std::uint8_t*>(nul) - from);
        if (const void* lineBreak = std::memchr(from, 0x0A, length))
            length = std::size_t(static_cast<const std::uint8_t*>(lineBreak) - from);
        return p + std::uint32_t(length);
    }

    bool AddSpaceIfEmpty(Glyph::WrappableBox* to) { return !to->children.empty() || AddCharacter(u' ', to); }

    // Decides how the text from p to its NUL is read, by the one rule of
    // database text (plat::DatabaseText).
    void ReadTextAt() { textUtf8 = plat::IsValidUtf8(Terminated(record, size, p)); }

    // The character at p (the caller knows p < size and record[p] is neither
    // 0x00 nor 0x0A); advances past it.
    char16_t NextCharacter() {
        if (!utf8 || record[p] < 0x80)
            return char16_t(record[p++]);
        if (!textUtf8)
            return plat::AnsiToUtf16(record[p++]);
        std::uint32_t available = 0;
        while (p + available < size && record[p + available] != 0 && available < 6)
            ++available;
        std::uint32_t used = 1;
        const char16_t ch = DecodeUtf8(record + p, available, used);
        p += used;
        return ch;
    }

    // The body text of a phone, web or e-mail element: from two bytes after
    // its tag, leading line breaks skipped, up to the NUL, read as the text
    // it shows is, so that a link opens what it shows.
    std::u16string LinkText(std::uint32_t tag) const {
        std::uint32_t at = tag + 2;
        while (at < size && record[at] == 0x0A)
            ++at;
        return plat::DatabaseText(Terminated(record, size, at));
    }

    std::u16string EntryTitle() const {
        if (size < kTitleOffsetField + 2)
            return {};
        return plat::DatabaseText(Terminated(record, size, ReadU16(record + kTitleOffsetField)));
    }

    template<class L, class... Args>
    void MakeLink(Args&&... args) {
        auto made = std::make_unique<L>(model.sources.handler, std::forward<Args>(args)...);
        link = made.get();
        model.links.push_back(std::move(made));
    }

    // Applies the element at p; false when it cannot be read.
    bool ApplyElement() {
        const std::uint8_t tag = record[p];
        const std::uint32_t length = (tag >> 4) & 0x07;
        if (length == 0 || length > size - p)
            return false;
        auto operand = [&](std::uint32_t i, std::uint8_t& out) {
            if (p + i >= size)
                return false;
            out = record[p + i];
            return true;
        };
        switch (tag & 0x0F) {
        case 2: {
            std::uint8_t x = 0;
            if (!operand(1, x))
                return false;
            // Columns are written for a 96-dpi screen like every other size.
            fixedX = ScaleForScreen(x, ScreenAxis::Horizontal);
            newColumn = true;
            break;
        }
        case 3:
            align = Glyph::WrappableBox::Right;
            break;
        case 4:
            align = Glyph::WrappableBox::Center;
            break;
        case 5:
            MakeLink<Glyph::PhoneLink>(LinkText(p), EntryTitle());
            break;
        case 6:
            MakeLink<Glyph::URLLink>(LinkText(p));
            break;
        case 7:
            MakeLink<Glyph::EmailLink>(LinkText(p));
            break;
        case 8:
            MakeLink<Glyph::EventLink>();
            break;
        case 9: {
            std::uint8_t r = 0, g = 0, b = 0;
            if (!operand(1, r) || !operand(2, g) || !operand(3, b))
                return false;
            color = plat::RGB(r, g, b);
            break;
        }
        case 10: {
            std::uint8_t linkKind = 0, high = 0, low = 0;
            if (!operand(1, linkKind) || !operand(2, high) || !operand(3, low))
                return false;
            const std::uint32_t target = std::uint32_t((high << 8) | low);
            if (linkKind <= 1)
                MakeLink<Glyph::LookupLink>(target);
            else if (linkKind == 2)
                MakeLink<Glyph::JumpRecordLink>(target);
            else if (linkKind == 3)
                MakeLink<Glyph::JumpCategoryLink>(target);
            break;
        }
        default:
            break;
        }
        if (link) {
            color = kLinkColor;
            underline = true;
        }
        p += length;
        return true;
    }

    const Picture* DecodedPicture(std::uint32_t index) {
        auto found = pictures.find(index);
        if (found != pictures.end())
            return found->second.get();
        std::unique_ptr<Picture> picture;
        std::uint8_t recordKind = 0;
        std::uint32_t recordSize = 0;
        const std::uint8_t* bytes =
            model.sources.records ? model.sources.records(index, &recordKind, &recordSize) : nullptr;
        if (bytes && recordKind == kImageKind) {
            picture = std::make_unique<Picture>();
            const bool decoded = model.sources.decode ? model.sources.decode(bytes, recordSize, *picture)
                                                      : picture->Decode(bytes, recordSize);
            if (!decoded)
                picture->Release();
        }
        return pictures.emplace(index, std::move(picture)).first->second.get();
    }

    void AddPicture(std::uint32_t index) {
        const Picture* picture = DecodedPicture(index);
        if (!picture || !Spend())
            return;
        const std::uint64_t bytes = picture->Empty() ? 0 : picture->BitsSize();
        if (bytes > kPictureBudget - pictureBytes)
            return;
        pictureBytes += bytes;
        auto* image = new Glyph::Image(*picture, link);
        flow->AddChild(image);
        model.imageRecords.emplace(image, index);
    }

    // One paragraph; false when the record ends before it does.
    bool Paragraph() {
        ResetAttributes();
        while (true) {
            if (p >= size)
                return false;
            if (record[p] >= 0x80)
                break;
            if (!ApplyElement())
                return false;
        }
        const std::uint8_t header = record[p++];
        const bool continueRow = (header & 0x40) != 0;
        const std::uint8_t style = header & 0x3F;

        if (style == kHiddenStyle) {
            const std::string_view hidden = Terminated(record, size, p);
            if (p + hidden.size() >= size)
                return false;
            p += std::uint32_t(hidden.size()) + 1;
            return true;
        }
        if ((!continueRow || !row) && !NewRow())
            return false;
        if ((newColumn || !flow) && !NewFlow())
            return false;
        if (style == kPictureStyle) {
            if (size - p < 2)
                return false;
            const std::uint32_t index = ReadU16(record + p);
            p += 2;
            AddPicture(index);
            return true;
        }
        UseFont(style, underline ? Underline::Yes : Underline::No);
        ReadTextAt();
        while (true) {
            if (p >= size)
                return false;
            const std::uint8_t b = record[p];
            if (b == 0x00)
                break;
            if (b == 0x0A) {
                if (!AddSpaceIfEmpty(flow) || !NewRow() || !NewFlow())
                    return false;
                ++p;
                continue;
            }
            if (!AddText(TextEnd(), flow))
                return false;
        }
        ++p;
        return AddSpaceIfEmpty(flow);
    }
};

ContentModel::ContentModel(Sources s) : sources(std::move(s)) {}

ContentModel::~ContentModel() {
    Clear();
}

void ContentModel::Clear() {
    root.reset();
    links.clear();
    fontKeys.clear();
    imageRecords.clear();
    kind = 0;
}

void ContentModel::ClearWithCaches() {
    Clear();
    if (sources.fonts)
        sources.fonts->DeleteFonts();
    if (sources.characters)
        sources.characters->Clear();
}

void ContentModel::Build(std::uint8_t recordKind, const std::uint8_t* record, std::uint32_t size) {
    Clear();
    root = std::make_unique<Glyph::TBBox>();
    kind = recordKind;
    if (!record || !sources.fonts || !sources.characters)
        return;
    if (recordKind == kEntryKind)
        ParseMarkup(record, size);
    else if (recordKind == kPlainTextKind)
        ParsePlainText(record, size);
}

void ContentModel::ParseMarkup(const std::uint8_t* record, std::uint32_t size) {
    if (!root)
        root = std::make_unique<Glyph::TBBox>();
    if (!record || size < kFirstParagraph)
        return;
    Parser parser(*this, record, size);
    parser.p = kFirstParagraph;
    const std::uint32_t count = ReadU16(record + kCountField);
    for (std::uint32_t i = 0; i < count; ++i)
        if (!parser.Paragraph())
            break;
}

void ContentModel::ParsePlainText(const std::uint8_t* record, std::uint32_t size) {
    if (!root)
        root = std::make_unique<Glyph::TBBox>();
    if (!record)
        return;
    Parser parser(*this, record, size);
    parser.UseFont(0, Underline::No);
    parser.ReadTextAt();
    auto newFlow = [&] {
        if (!parser.Spend())
            return false;
        parser.flow = new Glyph::WrappableBox(0, 0);
        root->AddChild(parser.flow);
        return true;
    };
    if (!newFlow())
        return;
    while (parser.p < size && record[parser.p] != 0) {
        if (record[parser.p] == 0x0A) {
            if (!parser.AddSpaceIfEmpty(parser.flow) || !newFlow())
                return;
            ++parser.p;
            continue;
        }
        parser.AddText(parser.TextEnd(), parser.flow);
    }
    parser.AddSpaceIfEmpty(parser.flow);
}

ContentModel::FontKey ContentModel::FontOf(const CachedFont* font) const {
    auto found = fontKeys.find(font);
    return found != fontKeys.end() ? found->second : FontKey{};
}

std::uint32_t ContentModel::RecordOf(const Glyph::Image* image) const {
    auto found = imageRecords.find(image);
    return found != imageRecords.end() ? found->second : 0xFFFFFFFFu;
}
