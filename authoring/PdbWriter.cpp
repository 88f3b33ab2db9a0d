#include "authoring/PdbWriter.h"

#include "authoring/ByteSink.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace authoring {

namespace {

constexpr std::size_t kHeaderSize = 78;
constexpr std::size_t kListEntrySize = 8;
constexpr std::size_t kAppInfoFixed = 40;
constexpr std::size_t kLogFontSize = 92;

// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
std::string CutUtf8(const std::string& text, std::size_t limit) {
    if (text.size() <= limit)
        return text;
    std::size_t end = limit;
    while (end > 0 && (std::uint8_t(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

void PutLe32(Bytes& out, std::int32_t value) {
    auto v = std::uint32_t(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

} // namespace

void PutBe16(Bytes& out, std::uint16_t value) {
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

void PutBe32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(value >> shift));
}

void SetBe16(Bytes& out, std::size_t at, std::uint16_t value) {
    out[at] = std::uint8_t(value >> 8);
    out[at + 1] = std::uint8_t(value);
}

void PutString(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

Bytes PdbHeader(const std::string& name, std::size_t recordCount, std::uint32_t appInfoOffset) {
    Bytes out;
    out.reserve(kHeaderSize);
    std::string stored = CutUtf8(name, 31);
    out.insert(out.end(), stored.begin(), stored.end());
    out.resize(32, 0);
    PutBe16(out, 0); // attributes
    PutBe16(out, 1); // version
    // Fixed dates keep the bytes of a written file the same from build to build.
    PutBe32(out, 0);
    PutBe32(out, 0);
    PutBe32(out, 0);
    PutBe32(out, 0); // modification number
    PutBe32(out, appInfoOffset);
    PutBe32(out, 0); // SortInfo
    for (char c : std::string("DATA"))
        out.push_back(std::uint8_t(c));
    for (char c : std::string("QLRA"))
        out.push_back(std::uint8_t(c));
    PutBe32(out, 0); // unique ID seed
    PutBe32(out, 0); // next record list
    PutBe16(out, std::uint16_t(recordCount));
    return out;
}

void PutListEntry(Bytes& out, std::uint32_t offset, std::uint8_t kind, std::size_t index) {
    PutBe32(out, offset);
    out.push_back(kind);
    auto id = std::uint32_t(index + 1);
    out.push_back(std::uint8_t(id >> 16));
    out.push_back(std::uint8_t(id >> 8));
    out.push_back(std::uint8_t(id));
}

bool PdbLayoutFits(std::size_t recordCount, std::uint64_t totalSize) {
    return recordCount <= 0xFFFF && totalSize <= 0xFFFFFFFFull;
}

Bytes PdbFile::Build() const {
    std::uint64_t total = kHeaderSize + kListEntrySize * records.size() + appInfo.size();
    for (const Record& r : records)
        total += r.bytes.size();
    if (!PdbLayoutFits(records.size(), total))
        return {};

    auto appInfoOffset = std::uint32_t(kHeaderSize + kListEntrySize * records.size());
    Bytes out = PdbHeader(name, records.size(), appInfoOffset);
    out.reserve(std::size_t(total));
    std::uint32_t offset = appInfoOffset + std::uint32_t(appInfo.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        PutListEntry(out, offset, records[i].kind, i);
        offset += std::uint32_t(records[i].bytes.size());
    }
    out.insert(out.end(), appInfo.begin(), appInfo.end());
    for (const Record& r : records)
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    return out;
}

bool WriteFileAtomically(const std::string& path, const std::function<bool(ByteSink&)>& body) {
    std::string temp = path + ".part";
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file)
        return false;
    ByteSink sink(file);
    bool ok = body(sink) && sink.ok();
    ok = (std::fclose(file) == 0) && ok;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(temp, path, ec);
        ok = !ec;
    }
    if (!ok)
        std::filesystem::remove(temp, ec);
    return ok;
}

bool PdbFile::WriteTo(const std::string& path) const {
    Bytes bytes = Build();
    if (bytes.empty())
        return false;
    return WriteFileAtomically(path, [&](ByteSink& sink) {
        sink.Write(bytes.data(), bytes.size());
        return true;
    });
}

Bytes AppInfo::Build() const {
    Bytes out(kAppInfoFixed, 0);
    SetBe16(out, 0, 0);
    SetBe16(out, 2, formatVersion);
    SetBe16(out, 4, dbVersion);
    SetBe16(out, 6, dbType);
    auto place = [&](std::size_t field, const std::string& text) {
        // String offsets are 16 bits; a block too long for one leaves it at
        // the empty string at the end of the fixed part.
        if (out.size() > 0xFFFF)
            return;
        SetBe16(out, field, std::uint16_t(out.size()));
        PutString(out, text);
    };
    place(12, titleLine1);
    place(14, titleLine2);
    place(16, about);
    place(18, groupLabel);
    SetBe16(out, 20, groupOrder);
    place(22, "");
    SetBe16(out, 24, titleImage);
    SetBe16(out, 26, std::uint16_t(out.size() - 1)); // the same empty string
    SetBe16(out, 32, coverImage);
    SetBe16(out, 38, fontTable);
    return out;
}

Bytes CategoryRecord(std::uint16_t parent, std::uint16_t next, std::uint16_t firstChild,
                     const std::string& title) {
    Bytes out;
    out.reserve(9 + title.size());
    PutBe16(out, parent);
    PutBe16(out, next);
    PutBe16(out, 0);
    PutBe16(out, firstChild);
    PutString(out, title);
    return out;
}

Bytes EntryRecord(std::uint16_t parent, std::uint16_t next, const std::string& title,
                  std::uint16_t paragraphCount, const Bytes& paragraphs) {
    Bytes out;
    out.reserve(11 + paragraphs.size() + title.size() + 2);
    PutBe16(out, parent);
    PutBe16(out, next);
    PutBe16(out, 0);
    std::size_t titleAt = 10 + paragraphs.size();
    // The title offset is 16 bits. A body too long for the title to follow it
    // gets the title first, as a hidden paragraph that the view skips.
    bool titleFirst = titleAt > 0xFFFF && paragraphCount < 0xFFFF;
    PutBe16(out, std::uint16_t(titleFirst ? 11 : titleAt));
    PutBe16(out, std::uint16_t(paragraphCount + (titleFirst ? 1 : 0)));
    if (titleFirst) {
        out.push_back(0x80 | 62);
        PutString(out, title);
    }
    out.insert(out.end(), paragraphs.begin(), paragraphs.end());
    if (!titleFirst)
        PutString(out, title);
    return out;
}

Bytes PlainTextRecord(const std::string& text) {
    Bytes out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

Bytes LogFontBytes(const FontEntry& font) {
    Bytes out;
    out.reserve(kLogFontSize);
    PutLe32(out, font.height);
    PutLe32(out, font.width);
    PutLe32(out, font.escapement);
    PutLe32(out, font.orientation);
    PutLe32(out, font.weight);
    out.push_back(font.italic);
    out.push_back(font.underline);
    out.push_back(font.strikeOut);
    out.push_back(font.charSet);
    out.push_back(font.outPrecision);
    out.push_back(font.clipPrecision);
    out.push_back(font.quality);
    out.push_back(font.pitchAndFamily);
    for (std::size_t i = 0; i < 32; ++i) {
        // The face field always keeps a terminating NUL.
        char16_t c = i < 31 && i < font.face.size() ? font.face[i] : u'\0';
        out.push_back(std::uint8_t(c));
        out.push_back(std::uint8_t(c >> 8));
    }
    return out;
}

Bytes FontTableRecord(const std::vector<FontEntry>& fonts) {
    std::size_t count = fonts.size() > 255 ? 255 : fonts.size();
    Bytes out;
    out.reserve(1 + kLogFontSize * count);
    out.push_back(std::uint8_t(count));
    for (std::size_t i = 0; i < count; ++i) {
        Bytes entry = LogFontBytes(fonts[i]);
        out.insert(out.end(), entry.begin(), entry.end());
    }
    return out;
}

ContentBuilder::ContentBuilder(std::string name) : name(std::move(name)) {}

std::uint16_t ContentBuilder::AddCategory(std::uint16_t parent, const std::string& title, Kind kind) {
    Item item;
    item.kind = std::uint8_t(kind);
    item.parent = parent;
    item.title = title;
    item.tree = true;
    items.push_back(std::move(item));
    return std::uint16_t(items.size() - 1);
}

std::uint16_t ContentBuilder::AddEntry(std::uint16_t category, const std::string& title,
                                       std::uint16_t paragraphCount, const Bytes& paragraphs) {
    Item item;
    item.kind = std::uint8_t(Kind::Entry);
    item.parent = category;
    item.title = title;
    item.paragraphCount = paragraphCount;
    item.paragraphs = paragraphs;
    item.tree = true;
    items.push_back(std::move(item));
    return std::uint16_t(items.size() - 1);
}

std::uint16_t ContentBuilder::AddRecord(Kind kind, Bytes bytes) {
    return AddRawRecord(std::uint8_t(kind), std::move(bytes));
}

std::uint16_t ContentBuilder::AddRawRecord(std::uint8_t kind, Bytes bytes) {
    Item item;
    item.kind = kind;
    item.raw = std::move(bytes);
    items.push_back(std::move(item));
    return std::uint16_t(items.size() - 1);
}

void ContentBuilder::SetEntryBody(std::uint16_t entry, std::uint16_t paragraphCount,
                                  const Bytes& paragraphs) {
    if (entry >= items.size() || !items[entry].tree)
        return;
    items[entry].paragraphCount = paragraphCount;
    items[entry].paragraphs = paragraphs;
}

PdbFile ContentBuilder::Build() const {
    // next: the following tree item with the same parent; first child: the
    // first tree item whose parent is this one.
    std::vector<std::uint16_t> next(items.size(), kNone);
    std::vector<std::uint16_t> firstChild(items.size(), 0);
    std::vector<std::uint16_t> lastChild(items.size() + 1, kNone); // by parent + 1, kNone at 0
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (!item.tree)
            continue;
        std::size_t slot = item.parent == kNone ? 0 : std::size_t(item.parent) + 1;
        if (slot >= lastChild.size())
            continue; // a parent that names no record: the item stands alone
        if (lastChild[slot] == kNone) {
            if (slot > 0)
                firstChild[item.parent] = std::uint16_t(i);
        } else {
            next[lastChild[slot]] = std::uint16_t(i);
        }
        lastChild[slot] = std::uint16_t(i);
    }

    PdbFile file;
    file.name = name;
    file.appInfo = appInfo.Build();
    file.records.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        Record record;
        record.kind = item.kind;
        if (!item.tree)
            record.bytes = item.raw;
        else if (item.kind == std::uint8_t(Kind::Entry))
            record.bytes =
                EntryRecord(item.parent, next[i], item.title, item.paragraphCount, item.paragraphs);
        else
            record.bytes = CategoryRecord(item.parent, next[i], firstChild[i], item.title);
        file.records.push_back(std::move(record));
    }
    return file;
}

} // namespace authoring
