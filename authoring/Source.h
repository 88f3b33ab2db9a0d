// A guide's editable source, as one value: what ReadSource finds in a source
// folder, what BuildSource makes a database of and what WriteSource writes
// back. Texts are kept as the bytes the database holds (the reader encodes
// them and the writer decodes them by the font table's character sets), so a
// source written from a database builds the same bytes again. docs/authoring.md
// describes the folder and its markup.
#pragma once

#include "authoring/PdbWriter.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace authoring {

// A problem in a source: the file relative to the source folder ('/'
// between folders) and its line, 0 when no line applies; no file when the
// problem is not the source's (the output cannot be written).
struct SourceError {
    std::string file;
    int line = 0;
    std::string message;

    std::string Text() const; // "file:line: message"
};

// A record number the source fixes; without one the builder numbers it.
using RecordPin = std::optional<std::uint16_t>;

// What a link or a picture names: an id or a picture's path as written, or
// a record number ("#12" in the source) that is taken as it stands.
struct SourceTarget {
    std::string name;
    std::optional<std::uint16_t> record;

    friend bool operator==(const SourceTarget&, const SourceTarget&) = default;
};

// One attribute element of a paragraph, in the order the paragraph has them.
struct SourceElement {
    enum class Type { Column, Right, Center, Phone, Web, Email, Event, Color, RecordLink, Raw };
    Type type = Type::Raw;
    std::uint8_t value = 0; // Column: x; RecordLink: the link kind byte
    std::uint8_t red = 0, green = 0, blue = 0;
    SourceTarget target; // RecordLink
    Bytes raw;           // Raw: the whole element, tag first

    friend bool operator==(const SourceElement&, const SourceElement&) = default;
};

struct SourceParagraph {
    enum class Style { Font, Hidden, Picture };
    std::vector<SourceElement> elements;
    bool continueRow = false;
    Style style = Style::Font;
    std::uint8_t font = 0; // 0-61
    Bytes text;            // Font and Hidden: the body without its NUL
    SourceTarget picture;  // Picture
    int line = 0;          // where the paragraph starts in its file

    friend bool operator==(const SourceParagraph&, const SourceParagraph&) = default;
};

struct SourceEntry {
    std::string path; // the .txt file
    std::string id;
    Bytes title;
    RecordPin record;
    std::vector<SourceParagraph> paragraphs;
};

// A record kept as its bytes: a member of a category's list when a folder
// holds it, else set aside. Declared in the manifest.
struct SourceRaw {
    std::string path; // the .rec file
    std::uint8_t kind = 0;
    RecordPin record;
    Bytes bytes;
    int line = 0; // of its declaration in guide.toml
};

struct SourceNote {
    std::string path; // the .note file
    std::string id;
    RecordPin record;
    Bytes text; // without its NUL
};

struct SourcePicture {
    std::string path;
    RecordPin record;
    Bytes bytes;
};

// A member of a category's list (or of the top level), in list order.
struct SourceNode {
    enum class Type { Category, Entry, Raw };
    Type type = Type::Entry;
    std::size_t index = 0; // into Source's vector of that type
};

struct SourceCategory {
    std::string path; // the folder
    std::string id;
    Bytes title;
    RecordPin record;
    std::optional<std::uint8_t> kind; // 1 or 2 as written; else from the children
    std::vector<SourceNode> children;
};

struct SourceManifest {
    Bytes name;
    std::uint16_t formatVersion = 5;
    std::uint16_t dbVersion = 100;
    std::uint16_t dbType = 0;
    Bytes titleLine1, titleLine2, about, groupLabel;
    std::uint16_t groupOrder = 0;
    std::optional<SourceTarget> cover, titlePicture; // none: 0
    std::optional<std::vector<FontEntry>> fonts;     // the [[font]] tables
    std::optional<std::uint16_t> fontTable;          // a record number in place of [[font]]
    RecordPin fontTableRecord;                       // where the [[font]] table goes
    std::map<std::string, int> lines;                // key -> line in guide.toml
};

struct Source {
    SourceManifest manifest;
    std::vector<SourceNode> topLevel;
    std::vector<SourceCategory> categories;
    std::vector<SourceEntry> entries;
    std::vector<SourceRaw> raws;
    std::vector<SourceNote> notes;
    std::vector<SourcePicture> pictures;
};

inline constexpr const char* kManifestFile = "guide.toml";
inline constexpr const char* kCategoryFile = "category.toml";

// The character set of each font as the viewer finds it: the font table the
// manifest builds, or the raw record pinned where `font_table` points, or
// the built-in table (character set 0). A font number past the table means
// font 0.
class FontCharsets {
public:
    FontCharsets() = default;
    explicit FontCharsets(const Source& source);
    // From a font table record's bytes (none: the built-in table).
    static FontCharsets FromRecord(const Bytes* record);

    std::uint8_t Of(int font) const;

private:
    std::vector<std::uint8_t> sets;
};

} // namespace authoring
