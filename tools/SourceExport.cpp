// export --source: a database as a source folder. The database is read
// through the store; each record becomes what the source form says best (a
// category folder, an entry, a note, a picture, the manifest's font table)
// when its bytes can be made again from that form, and a raw record
// otherwise. The result is built and compared with the original record by
// record; records that come out different are kept as bytes in the next
// attempt, so the folder that is finally written builds the same records.
#include "tools/SourceExport.h"

#include "authoring/SourceBuilder.h"
#include "authoring/SourceReader.h"
#include "authoring/SourceWriter.h"
#include "platform/kernel/Unicode.h"
#include "store/PdbFile.h"
#include "tools/StoreCommands.h"

#include <algorithm>
#include <map>
#include <set>
#include <span>
#include <system_error>
#include <unistd.h>

namespace tools {

namespace {

namespace fs = std::filesystem;
using authoring::Bytes;
using authoring::Source;
using authoring::SourceElement;
using authoring::SourceNode;
using authoring::SourceParagraph;
using authoring::SourceTarget;
using Span = std::span<const std::uint8_t>;

constexpr std::size_t kLogFont = 92;
// Folders nest at most this deep; deeper categories are kept as bytes.
constexpr int kMaxCategoryDepth = 12;
// Each attempt keeps more records as bytes; after this many, all of them.
constexpr int kMaxAttempts = 6;

std::uint16_t Be16(Span b, std::size_t at) {
    return std::uint16_t(b[at] << 8 | b[at + 1]);
}

std::int32_t Le32(Span b, std::size_t at) {
    return std::int32_t(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
                        std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24);
}

Bytes Copy(Span b) {
    return Bytes(b.begin(), b.end());
}

std::string Utf8(std::u16string_view s) {
    return plat::Utf16ToUtf8(s);
}

Bytes TextBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

bool DecodeCategory(Span b, Bytes& title) {
    if (b.size() < 9 || b[4] != 0 || b[5] != 0 || b.back() != 0)
        return false;
    if (std::find(b.begin() + 8, b.end(), 0) != b.end() - 1)
        return false;
    title.assign(b.begin() + 8, b.end() - 1);
    return true;
}

// Paragraphs from `from` to exactly `to`, taken apart as the viewer reads
// them. Record links and pictures keep the record numbers they name.
bool DecodeParagraphs(Span b, std::size_t from, std::size_t to, std::size_t count,
                      std::vector<SourceParagraph>& out) {
    std::size_t p = from;
    for (std::size_t k = 0; k < count; ++k) {
        SourceParagraph sp;
        for (;;) {
            if (p >= to)
                return false;
            const std::uint8_t tag = b[p];
            if (tag >= 0x80)
                break;
            const std::size_t length = (tag >> 4) & 7;
            if (length == 0 || length > to - p)
                return false;
            SourceElement e;
            switch (tag) {
            case 0x22:
                e.type = SourceElement::Type::Column;
                e.value = b[p + 1];
                break;
            case 0x13:
                e.type = SourceElement::Type::Right;
                break;
            case 0x14:
                e.type = SourceElement::Type::Center;
                break;
            case 0x15:
                e.type = SourceElement::Type::Phone;
                break;
            case 0x16:
                e.type = SourceElement::Type::Web;
                break;
            case 0x17:
                e.type = SourceElement::Type::Email;
                break;
            case 0x18:
                e.type = SourceElement::Type::Event;
                break;
            case 0x49:
                e.type = SourceElement::Type::Color;
                e.red = b[p + 1];
                e.green = b[p + 2];
                e.blue = b[p + 3];
                break;
            case 0x4A:
                e.type = SourceElement::Type::RecordLink;
                e.value = b[p + 1];
                e.target.record = Be16(b, p + 2);
                break;
            default:
                e.type = SourceElement::Type::Raw;
                e.raw.assign(b.begin() + std::ptrdiff_t(p), b.begin() + std::ptrdiff_t(p + length));
                break;
            }
            sp.elements.push_back(std::move(e));
            p += length;
        }
        const std::uint8_t header = b[p++];
        sp.continueRow = (header & 0x40) != 0;
        const std::uint8_t style = header & 0x3F;
        if (style == 63) {
            if (to - p < 2)
                return false;
            sp.style = SourceParagraph::Style::Picture;
            sp.picture.record = Be16(b, p);
            p += 2;
        } else {
            const auto end = b.begin() + std::ptrdiff_t(to);
            const auto nul = std::find(b.begin() + std::ptrdiff_t(p), end, 0);
            if (nul == end)
                return false;
            sp.style = style == 62 ? SourceParagraph::Style::Hidden : SourceParagraph::Style::Font;
            sp.font = style == 62 ? 0 : style;
            sp.text.assign(b.begin() + std::ptrdiff_t(p), nul);
            p = std::size_t(nul - b.begin()) + 1;
        }
        out.push_back(std::move(sp));
    }
    return p == to;
}

bool DecodeEntry(Span b, Bytes& title, std::vector<SourceParagraph>& paragraphs) {
    if (b.size() < 11 || b[4] != 0 || b[5] != 0 || b.back() != 0)
        return false;
    const std::size_t count = Be16(b, 8), titleAt = Be16(b, 6);
    paragraphs.clear();
    // The usual layout: the paragraphs, then the title.
    if (titleAt >= 10 && titleAt < b.size() &&
        std::find(b.begin() + std::ptrdiff_t(titleAt), b.end(), 0) == b.end() - 1 &&
        DecodeParagraphs(b, 10, titleAt, count, paragraphs)) {
        title.assign(b.begin() + std::ptrdiff_t(titleAt), b.end() - 1);
        return true;
    }
    // A body too long for a 16-bit title offset: the title first, hidden.
    paragraphs.clear();
    if (titleAt != 11 || count == 0 || b[10] != 0x80 + 62)
        return false;
    const auto nul = std::find(b.begin() + 11, b.end(), 0);
    if (nul == b.end())
        return false;
    title.assign(b.begin() + 11, nul);
    return DecodeParagraphs(b, std::size_t(nul - b.begin()) + 1, b.size(), count - 1, paragraphs);
}

bool DecodeNote(Span b, Bytes& text) {
    if (b.empty() || b.back() != 0 || std::find(b.begin(), b.end(), 0) != b.end() - 1)
        return false;
    text.assign(b.begin(), b.end() - 1);
    return true;
}

bool DecodeFonts(Span b, std::vector<authoring::FontEntry>& fonts) {
    if (b.size() < 1 + kLogFont || b[0] == 0 || b.size() != 1 + kLogFont * b[0])
        return false;
    for (std::size_t i = 0; i < b[0]; ++i) {
        const std::size_t at = 1 + kLogFont * i;
        authoring::FontEntry f;
        f.height = Le32(b, at);
        f.width = Le32(b, at + 4);
        f.escapement = Le32(b, at + 8);
        f.orientation = Le32(b, at + 12);
        f.weight = Le32(b, at + 16);
        f.italic = b[at + 20];
        f.underline = b[at + 21];
        f.strikeOut = b[at + 22];
        f.charSet = b[at + 23];
        f.outPrecision = b[at + 24];
        f.clipPrecision = b[at + 25];
        f.quality = b[at + 26];
        f.pitchAndFamily = b[at + 27];
        std::u16string face;
        std::size_t unit = 0;
        for (; unit < 32; ++unit) {
            const char16_t c = char16_t(b[at + 28 + 2 * unit] | b[at + 29 + 2 * unit] << 8);
            if (c == 0)
                break;
            face.push_back(c);
        }
        // The writer keeps a NUL in the field and zeros after it.
        if (unit >= 32)
            return false;
        for (std::size_t u = unit; u < 32; ++u)
            if (b[at + 28 + 2 * u] != 0 || b[at + 29 + 2 * u] != 0)
                return false;
        if (plat::Utf8ToUtf16Strict(plat::Utf16ToUtf8(face)) != face)
            return false;
        f.face = face;
        fonts.push_back(f);
    }
    return true;
}

const char* PictureExtension(Span b) {
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8)
        return ".jpg";
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M')
        return ".bmp";
    return nullptr;
}

// A file name from a title: lower-case ASCII letters and digits, accented
// Latin letters without their accents, runs of anything else as one '-'.
std::string Slug(const Bytes& title, const char* fallback) {
    static const char* const kLatin1 = // U+00C0 to U+00FF
        "aaaaaaaceeeeiiiidnooooo-ouuuuyts"
        "aaaaaaaceeeeiiiidnooooo-ouuuuyty";
    std::string out;
    bool gap = false;
    auto put = [&](const std::string& letters) {
        if (gap && !out.empty())
            out += '-';
        gap = false;
        out += letters;
    };
    for (std::size_t i = 0; i < title.size() && out.size() < 40; ++i) {
        const std::uint8_t c = title[i];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            put(std::string(1, char(c)));
        } else if (c >= 'A' && c <= 'Z') {
            put(std::string(1, char(c - 'A' + 'a')));
        } else if (c == '\'') {
            continue; // "Hansen's" is "hansens"
        } else if (c == 0xE2 && i + 2 < title.size() && title[i + 1] == 0x80 && title[i + 2] == 0x99) {
            i += 2; // the same with a typographic apostrophe
        } else if (c == 0xC3 && i + 1 < title.size() && title[i + 1] >= 0x80 && title[i + 1] <= 0xBF) {
            const char letter = kLatin1[title[i + 1] - 0x80];
            ++i;
            if (letter == '-')
                gap = true;
            else
                put(letter == 's' && title[i] == 0x9F ? "ss" : std::string(1, letter));
        } else {
            gap = true;
        }
    }
    while (!out.empty() && out.back() == '-')
        out.pop_back();
    return out.empty() ? fallback : out;
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

class ModelMaker {
public:
    ModelMaker(const CPdbFile& d, const std::set<std::uint32_t>& f, bool p)
        : db(d), forced(f), pinned(p), count(d.GetRecordCount()), place(count, Place::None), slot(count, 0) {}

    Source Make() {
        const CAppInfo& info = *db.GetAppInfo();
        if (info.GetFontTable() != 0) // 0: none
            fontIndex = info.GetFontTable();
        if (count > 0)
            PlaceChain(0, 0, Parent{});
        PlaceTheRest();
        NameAll();
        Targets();
        Manifest(info);
        rawCount = src.raws.size();
        return std::move(src);
    }

    std::size_t RawCount() const { return rawCount; }

private:
    enum class Place { None, Category, Entry, ChainRaw, AsideRaw, Note, Picture, Fonts };
    struct Parent {
        bool category = false;
        std::size_t index = 0;
    };

    Span Record(std::uint32_t i, std::uint8_t* kind = nullptr) const { return db.GetRecordSpan(i, kind); }

    void Add(Parent parent, SourceNode node) {
        (parent.category ? src.categories[parent.index].children : src.topLevel).push_back(node);
    }

    void AddRaw(std::uint32_t index, std::uint8_t kind, Place where) {
        place[index] = where;
        slot[index] = src.raws.size();
        authoring::SourceRaw raw;
        raw.kind = kind;
        raw.bytes = Copy(Record(index));
        src.raws.push_back(std::move(raw));
        rawRecords.push_back(index);
    }

    void PlaceChain(std::uint32_t start, int depth, Parent parent) {
        std::vector<std::uint32_t> chain;
        db.GetChain(start, chain);
        for (const std::uint32_t index : chain) {
            // A chain that runs into placed records ends here; the member
            // before points on, and the check keeps it as bytes.
            if (place[index] != Place::None)
                return;
            std::uint8_t kind = 0;
            const Span bytes = Record(index, &kind);
            const bool free = !forced.count(index) && index != fontIndex;
            authoring::SourceCategory category;
            authoring::SourceEntry entry;
            if (free && (kind == 1 || kind == 2) && depth < kMaxCategoryDepth &&
                DecodeCategory(bytes, category.title)) {
                place[index] = Place::Category;
                slot[index] = src.categories.size();
                category.kind = kind;
                src.categories.push_back(std::move(category));
                Add(parent, {SourceNode::Type::Category, slot[index]});
                const std::uint16_t first = Be16(bytes, 6);
                if (first != 0)
                    PlaceChain(first, depth + 1, Parent{true, slot[index]});
            } else if (free && kind == 3 && DecodeEntry(bytes, entry.title, entry.paragraphs)) {
                place[index] = Place::Entry;
                slot[index] = src.entries.size();
                src.entries.push_back(std::move(entry));
                Add(parent, {SourceNode::Type::Entry, slot[index]});
            } else {
                AddRaw(index, kind, Place::ChainRaw);
                Add(parent, {SourceNode::Type::Raw, slot[index]});
            }
        }
    }

    void PlaceTheRest() {
        bool fontsTaken = false;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (place[i] != Place::None)
                continue;
            std::uint8_t kind = 0;
            const Span bytes = Record(i, &kind);
            const bool free = !forced.count(i);
            std::vector<authoring::FontEntry> fonts;
            authoring::SourceNote note;
            if (free && i == fontIndex && !fontsTaken && DecodeFonts(bytes, fonts)) {
                place[i] = Place::Fonts;
                src.manifest.fonts = std::move(fonts);
                fontsTaken = true;
            } else if (free && i != fontIndex && kind == 12 && PictureExtension(bytes)) {
                place[i] = Place::Picture;
                slot[i] = src.pictures.size();
                authoring::SourcePicture picture;
                picture.bytes = Copy(bytes);
                src.pictures.push_back(std::move(picture));
            } else if (free && i != fontIndex && kind == 14 && DecodeNote(bytes, note.text)) {
                place[i] = Place::Note;
                slot[i] = src.notes.size();
                src.notes.push_back(std::move(note));
            } else {
                AddRaw(i, kind, Place::AsideRaw);
            }
        }
    }

    std::string UniqueId(std::string id) {
        std::string candidate = id;
        for (int n = 2; !ids.insert(candidate).second; ++n)
            candidate = id + "-" + std::to_string(n);
        return candidate;
    }

    // A free name in a folder; names differ in more than their letter case.
    std::string FreeName(const std::string& folder, const std::string& stem, const std::string& ext) {
        std::set<std::string>& used = names[folder];
        std::string candidate = stem + ext;
        for (int n = 2; !used.insert(Lower(candidate)).second; ++n)
            candidate = stem + "-" + std::to_string(n) + ext;
        return Join(folder, candidate);
    }

    // Ids first, for every category, entry and note, in record order.
    void NameAll() {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (place[i] == Place::Category)
                src.categories[slot[i]].id = UniqueId(Slug(src.categories[slot[i]].title, "category"));
            else if (place[i] == Place::Entry)
                src.entries[slot[i]].id = UniqueId(Slug(src.entries[slot[i]].title, "entry"));
            else if (place[i] == Place::Note) {
                const Bytes& text = src.notes[slot[i]].text;
                const Bytes firstLine(text.begin(), std::find(text.begin(), text.end(), '\n'));
                src.notes[slot[i]].id = UniqueId(Slug(firstLine, "note"));
            }
        }
        NameList(src.topLevel, "");
        for (std::size_t r = 0; r < src.raws.size(); ++r)
            if (place[rawRecords[r]] == Place::AsideRaw)
                src.raws[r].path = FreeName("_records", "record-" + std::to_string(rawRecords[r]), ".rec");
        for (authoring::SourceNote& n : src.notes)
            n.path = FreeName("_notes", n.id, ".note");
        // Pictures beside the entry that first shows them.
        for (std::size_t e : readingOrder)
            for (const SourceParagraph& p : src.entries[e].paragraphs)
                if (p.style == SourceParagraph::Style::Picture && p.picture.record)
                    PlacePicture(*p.picture.record, Folder(src.entries[e].path), src.entries[e].id);
        const CAppInfo& info = *db.GetAppInfo();
        PlacePicture(info.GetCoverImage(), "", "cover");
        PlacePicture(info.GetTitleImage(), "", "title");
        for (std::uint32_t i = 0; i < count; ++i)
            PlacePicture(i, "_pictures", "picture-" + std::to_string(i));
    }

    void PlacePicture(std::uint32_t index, const std::string& folder, const std::string& stem) {
        if (index >= count || place[index] != Place::Picture || !src.pictures[slot[index]].path.empty())
            return;
        src.pictures[slot[index]].path = FreeName(folder, stem, PictureExtension(Record(index)));
    }

    void NameList(std::vector<SourceNode>& list, const std::string& folder) {
        // Order prefixes in tens, so that a person can put items between.
        const std::size_t width = std::max<std::size_t>(2, std::to_string(list.size() * 10).size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::string prefix = std::to_string((i + 1) * 10);
            prefix = std::string(width - prefix.size(), '0') + prefix + "-";
            const SourceNode& node = list[i];
            if (node.type == SourceNode::Type::Category) {
                authoring::SourceCategory& c = src.categories[node.index];
                c.path = FreeName(folder, prefix + c.id, "");
                NameList(c.children, c.path);
            } else if (node.type == SourceNode::Type::Entry) {
                authoring::SourceEntry& e = src.entries[node.index];
                e.path = FreeName(folder, prefix + e.id, ".txt");
                readingOrder.push_back(node.index);
            } else {
                src.raws[node.index].path =
                    FreeName(folder, prefix + "record-" + std::to_string(rawRecords[node.index]), ".rec");
            }
        }
    }

    // Record numbers become ids and paths where they name what the source
    // names; the others stay numbers.
    void Targets() {
        for (authoring::SourceEntry& e : src.entries) {
            const std::string folder = Folder(e.path);
            for (SourceParagraph& p : e.paragraphs) {
                for (SourceElement& el : p.elements)
                    if (el.type == SourceElement::Type::RecordLink)
                        Name(el.target);
                if (p.style == SourceParagraph::Style::Picture)
                    PictureName(p.picture, folder);
            }
        }
        std::uint32_t index = 0;
        for (Place where : place) {
            if (pinned) {
                const auto pin = std::uint16_t(index);
                if (where == Place::Category)
                    src.categories[slot[index]].record = pin;
                else if (where == Place::Entry)
                    src.entries[slot[index]].record = pin;
                else if (where == Place::Note)
                    src.notes[slot[index]].record = pin;
                else if (where == Place::Picture)
                    src.pictures[slot[index]].record = pin;
                else if (where == Place::ChainRaw || where == Place::AsideRaw)
                    src.raws[slot[index]].record = pin;
                else if (where == Place::Fonts)
                    src.manifest.fontTableRecord = pin;
            }
            ++index;
        }
        // Categories whose list says otherwise than their kind say so.
        for (authoring::SourceCategory& c : src.categories) {
            bool holdsCategories = false;
            for (const SourceNode& child : c.children)
                holdsCategories = holdsCategories || child.type == SourceNode::Type::Category;
            if (c.kind == (holdsCategories ? 1 : 2))
                c.kind.reset();
        }
    }

    void Name(SourceTarget& target) const {
        const std::uint32_t v = *target.record;
        if (v >= count)
            return;
        if (place[v] == Place::Category)
            target.name = src.categories[slot[v]].id;
        else if (place[v] == Place::Entry)
            target.name = src.entries[slot[v]].id;
        else if (place[v] == Place::Note)
            target.name = src.notes[slot[v]].id;
        else
            return;
        target.record.reset();
    }

    void PictureName(SourceTarget& target, const std::string& folder) const {
        const std::uint32_t v = *target.record;
        if (v >= count || place[v] != Place::Picture)
            return;
        const std::string& path = src.pictures[slot[v]].path;
        target.name =
            Folder(path) == folder ? path.substr(folder.empty() ? 0 : folder.size() + 1) : "/" + path;
        target.record.reset();
    }

    std::optional<SourceTarget> PictureField(std::uint16_t v) const {
        if (v == 0)
            return std::nullopt;
        SourceTarget target;
        if (v < count && place[v] == Place::Picture)
            target.name = src.pictures[slot[v]].path;
        else
            target.record = v;
        return target;
    }

    void Manifest(const CAppInfo& info) {
        authoring::SourceManifest& m = src.manifest;
        // The name's bytes as they stand, so that one that does not show
        // does not show again; one that fills its field has no room for the
        // NUL the writer keeps.
        const Span file = db.GetFileBytes();
        Bytes name(file.begin(), file.begin() + std::ptrdiff_t(std::min<std::size_t>(file.size(), 32)));
        name.erase(std::find(name.begin(), name.end(), 0), name.end());
        while (name.size() > 31) {
            name.pop_back();
            while (!name.empty() && (name.back() & 0xC0) == 0x80)
                name.pop_back();
            if (!name.empty() && name.back() >= 0xC0)
                name.pop_back();
        }
        m.name = name;
        m.formatVersion = info.GetFormatVersion();
        m.dbVersion = info.GetDbVersion();
        m.dbType = info.GetDbType();
        m.titleLine1 = TextBytes(Utf8(info.GetTitleLine1()));
        m.titleLine2 = TextBytes(Utf8(info.GetTitleLine2()));
        m.about = TextBytes(Utf8(info.GetAboutText()));
        m.groupLabel = TextBytes(Utf8(info.GetGroupLabel()));
        m.groupOrder = info.GetGroupOrder();
        m.cover = PictureField(info.GetCoverImage());
        m.titlePicture = PictureField(info.GetTitleImage());
        if (!m.fonts && fontIndex != kNoRecord)
            m.fontTable = std::uint16_t(fontIndex);
    }

    const CPdbFile& db;
    const std::set<std::uint32_t>& forced;
    const bool pinned;
    const std::uint32_t count;
    std::vector<Place> place;
    std::vector<std::size_t> slot;         // index into Source's vector of the record's place
    std::vector<std::uint32_t> rawRecords; // record of each raw, by its slot
    std::vector<std::size_t> readingOrder;
    std::uint32_t fontIndex = kNoRecord;
    std::size_t rawCount = 0;
    std::set<std::string> ids;
    std::map<std::string, std::set<std::string>> names;
    Source src;
};

// Records that differ between the two databases; all of them when the
// record counts differ.
std::set<std::uint32_t> Differences(const CPdbFile& a, const CPdbFile& b) {
    std::set<std::uint32_t> out;
    const std::uint32_t n = a.GetRecordCount();
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint8_t ka = 0, kb = 0;
        const Span ra = a.GetRecordSpan(i, &ka), rb = b.GetRecordSpan(i, &kb);
        if (i >= b.GetRecordCount() || ka != kb || !std::equal(ra.begin(), ra.end(), rb.begin(), rb.end()))
            out.insert(i);
    }
    return out;
}

bool SameAppInfo(const CPdbFile& a, const CPdbFile& b) {
    const CAppInfo &x = *a.GetAppInfo(), &y = *b.GetAppInfo();
    auto same = [](const char16_t* p, const char16_t* q) { return std::u16string(p) == std::u16string(q); };
    return a.GetRecordCount() == b.GetRecordCount() && x.GetFormatVersion() == y.GetFormatVersion() &&
           x.GetDbVersion() == y.GetDbVersion() && x.GetDbType() == y.GetDbType() &&
           x.GetGroupOrder() == y.GetGroupOrder() && x.GetTitleImage() == y.GetTitleImage() &&
           x.GetCoverImage() == y.GetCoverImage() && x.GetFontTable() == y.GetFontTable() &&
           same(x.GetTitleLine1(), y.GetTitleLine1()) && same(x.GetTitleLine2(), y.GetTitleLine2()) &&
           same(x.GetAboutText(), y.GetAboutText()) && same(x.GetGroupLabel(), y.GetGroupLabel());
}

// A folder of our own beside the target, removed when it goes out of scope.
class WorkFolder {
public:
    explicit WorkFolder(const fs::path& target) {
        std::string pattern =
            (target.parent_path() / ("." + target.filename().string() + ".export-XXXXXX")).string();
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~WorkFolder() {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    fs::path path;
};

struct Attempt {
    bool built = false;
    std::string problem;
    std::set<std::uint32_t> differences;
    bool appInfoSame = false;
};

// Writes the source, reads it back, builds it and compares the result.
Attempt Try(const CPdbFile& db, const Source& source, const fs::path& work) {
    Attempt a;
    std::error_code ec;
    fs::remove_all(work / "source", ec);
    if (!authoring::WriteSource(source, work / "source", a.problem))
        return a;
    std::vector<authoring::SourceError> errors;
    const std::string check = (work / "check.PDB").string();
    if (!authoring::BuildSourceFolder(work / "source", check, errors)) {
        a.problem = errors.empty() ? "the source does not build" : errors.front().Text();
        return a;
    }
    CPdbFile built;
    if (built.Open(plat::Utf8ToUtf16Lenient(check)) > CPdbFile::NewerFormat) {
        a.problem = "the built database does not open";
        return a;
    }
    a.built = true;
    a.differences = Differences(db, built);
    a.appInfoSame = SameAppInfo(db, built);
    return a;
}

} // namespace

SourceExportResult ExportSource(const std::u16string& database, const fs::path& given) {
    SourceExportResult result;
    const fs::path folder = given.has_filename() ? given : given.parent_path(); // "out/" is "out"
    CPdbFile db;
    const int opened = db.Open(database);
    if (opened > CPdbFile::NewerFormat) {
        result.error = Utf8(database) + " does not open (" + OpenResultName(opened) + ")";
        return result;
    }
    std::error_code ec;
    if (fs::exists(folder, ec) && !(fs::is_directory(folder, ec) && fs::is_empty(folder, ec))) {
        result.error = folder.string() + " exists and is not an empty folder";
        return result;
    }
    fs::create_directories(folder.parent_path().empty() ? fs::path(".") : folder.parent_path(), ec);
    WorkFolder work(folder.parent_path().empty() ? fs::path("./" + folder.string()) : folder);
    if (work.path.empty()) {
        result.error = "cannot make a working folder beside " + folder.string();
        return result;
    }

    std::set<std::uint32_t> forced;
    bool pinned = false;
    std::size_t raws = 0;
    bool done = false;
    for (int attempt = 0; attempt <= kMaxAttempts && !done; ++attempt) {
        if (attempt == kMaxAttempts)
            for (std::uint32_t i = 0; i < db.GetRecordCount(); ++i)
                forced.insert(i);
        ModelMaker maker(db, forced, pinned);
        const Source source = maker.Make();
        raws = maker.RawCount();
        const Attempt a = Try(db, source, work.path);
        if (a.built && a.differences.empty() && a.appInfoSame) {
            done = true;
            break;
        }
        if (!a.built && attempt == kMaxAttempts) {
            result.error = "the source written does not build: " + a.problem;
            return result;
        }
        // Numbered by the builder's own order first; pinned when that differs.
        if (!pinned) {
            pinned = true;
            continue;
        }
        const std::size_t before = forced.size();
        if (a.built)
            forced.insert(a.differences.begin(), a.differences.end());
        if (forced.size() == before)
            attempt = kMaxAttempts - 1; // nothing more to learn: all as bytes
    }
    if (!done) {
        result.error = "the database cannot be written as a source";
        return result;
    }
    fs::remove(folder, ec); // empty, or not there
    fs::rename(work.path / "source", folder, ec);
    if (ec) {
        result.error = "cannot put the source at " + folder.string() + ": " + ec.message();
        return result;
    }
    result.ok = true;
    result.records = db.GetRecordCount();
    result.rawRecords = raws;
    return result;
}

} // namespace tools
