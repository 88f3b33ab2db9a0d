// Writing databases: the Palm container and the content records that the
// viewer reads. Tests build their fixtures with it and the build writes the
// sample guide with it. Everything here writes correct files; tests that
// need a damaged file build a correct one and then break its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace authoring {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint16_t kNone = 0xFFFF;

// Record kinds as the attribute byte of the record list.
enum class Kind : std::uint8_t {
    Category = 1,
    LeafCategory = 2,
    Entry = 3,
    JpegImage = 12,
    PlainText = 14,
};

struct Record {
    std::uint8_t kind = 0; // any byte, so tests can write unknown kinds
    Bytes bytes;
};

// The Palm container: 78-byte header, record list, AppInfo block, records.
struct PdbFile {
    std::string name; // at most 31 bytes of UTF-8 are stored
    Bytes appInfo;    // placed right after the record list
    std::vector<Record> records;

    // Empty when the records cannot be addressed (more than 65535 of them,
    // or offsets past 4 GB); WriteTo then writes nothing and fails. WriteTo
    // writes "<path>.part" and renames it, so a failure leaves no torn file.
    Bytes Build() const;
    bool WriteTo(const std::string& path) const;
};

struct AppInfo {
    std::uint16_t formatVersion = 5;
    std::uint16_t dbVersion = 100;
    std::uint16_t dbType = 0;
    std::string titleLine1;
    std::string titleLine2;
    std::string about;
    std::string groupLabel;
    std::uint16_t groupOrder = 0;
    std::uint16_t titleImage = 0;
    std::uint16_t coverImage = 0;
    std::uint16_t fontTable = 0;

    // The 40 fixed bytes followed by the strings (UTF-8, NUL-terminated).
    Bytes Build() const;
};

// Category record (kinds 1 and 2): parent, next, 2 unused bytes, first child, title.
Bytes CategoryRecord(std::uint16_t parent, std::uint16_t next, std::uint16_t firstChild,
                     const std::string& title);

// Entry record (kind 3): parent, next, 2 unused bytes, title offset,
// paragraph count, the paragraphs' bytes, then the title (NUL-terminated).
Bytes EntryRecord(std::uint16_t parent, std::uint16_t next, const std::string& title,
                  std::uint16_t paragraphCount, const Bytes& paragraphs);

// Plain-text record (kind 14): the UTF-8 text and its NUL.
Bytes PlainTextRecord(const std::string& text);

// One LOGFONTW entry of the font table (little-endian, 92 bytes).
struct FontEntry {
    std::int32_t height = -12;
    std::int32_t weight = 400;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t charSet = 0;
    std::uint8_t quality = 0;
    std::u16string face = u"Tahoma";
    // The fields the viewer passes on as they are, last so that the short
    // form {height, weight, italic, underline, charSet, quality, face} stays.
    std::int32_t width = 0;
    std::int32_t escapement = 0;
    std::int32_t orientation = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t outPrecision = 0;
    std::uint8_t clipPrecision = 0;
    std::uint8_t pitchAndFamily = 0;
};
Bytes LogFontBytes(const FontEntry& font);
// Font table record: count byte, then 92 bytes per font.
Bytes FontTableRecord(const std::vector<FontEntry>& fonts);

// Builds a content database by tree: categories and entries are linked
// (parent, next, first child) when Build runs, in the order they were added.
class ContentBuilder {
public:
    explicit ContentBuilder(std::string name = "HL_Test");

    AppInfo appInfo;

    // Returns the record index the item will have. parent kNone = top level.
    std::uint16_t AddCategory(std::uint16_t parent, const std::string& title, Kind kind = Kind::LeafCategory);
    std::uint16_t AddEntry(std::uint16_t category, const std::string& title, std::uint16_t paragraphCount = 0,
                           const Bytes& paragraphs = {});
    std::uint16_t AddRecord(Kind kind, Bytes bytes);
    std::uint16_t AddRawRecord(std::uint8_t kind, Bytes bytes);
    // Replaces an entry's markup after the fact (links may name later records).
    void SetEntryBody(std::uint16_t entry, std::uint16_t paragraphCount, const Bytes& paragraphs);

    PdbFile Build() const;

private:
    struct Item {
        std::uint8_t kind;
        std::uint16_t parent = kNone;
        std::string title;
        std::uint16_t paragraphCount = 0;
        Bytes paragraphs;
        Bytes raw; // records that are not categories or entries
        bool tree = false;
    };
    std::string name;
    std::vector<Item> items;
};

// The container's pieces, for writers that stream records to a file instead
// of building the whole file in memory (the synthetic databases).
// 78-byte header naming `recordCount` records and the AppInfo offset.
Bytes PdbHeader(const std::string& name, std::size_t recordCount, std::uint32_t appInfoOffset);
// One 8-byte record list entry; the unique ID is index + 1.
void PutListEntry(Bytes& out, std::uint32_t offset, std::uint8_t kind, std::size_t index);
// Whether a file of that many records and bytes can be addressed at all.
bool PdbLayoutFits(std::size_t recordCount, std::uint64_t totalSize);

} // namespace authoring
