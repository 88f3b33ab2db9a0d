#include "authoring/PdbWriter.h"

#include "tests/support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace {

using authoring::Bytes;
using authoring::kNone;

std::uint16_t Be16(const Bytes& b, std::size_t at) {
    return std::uint16_t(b.at(at) << 8 | b.at(at + 1));
}
std::uint32_t Be32(const Bytes& b, std::size_t at) {
    return std::uint32_t(Be16(b, at)) << 16 | Be16(b, at + 2);
}
std::string CString(const Bytes& b, std::size_t at) {
    std::string s;
    while (b.at(at) != 0)
        s.push_back(char(b[at++]));
    return s;
}

struct Parsed {
    Bytes file;
    std::uint32_t Offset(std::size_t i) const { return Be32(file, 78 + 8 * i); }
    std::uint8_t Kind(std::size_t i) const { return file.at(78 + 8 * i + 4); }
    std::size_t Count() const { return Be16(file, 76); }
    Bytes Record(std::size_t i) const {
        std::size_t end = i + 1 < Count() ? Offset(i + 1) : file.size();
        return Bytes(file.begin() + Offset(i), file.begin() + end);
    }
    Bytes AppInfoBlock() const { return Bytes(file.begin() + Be32(file, 52), file.begin() + Offset(0)); }
};

TEST(PdbWriter, ContainerLayout) {
    authoring::PdbFile pdb;
    pdb.name = "HL_Guide";
    pdb.appInfo = Bytes(40, 0xAA);
    pdb.records = {{1, {1, 2, 3}}, {12, {}}, {200, {9}}};
    Parsed p{pdb.Build()};

    ASSERT_EQ(p.file.size(), 78u + 3 * 8 + 40 + 4);
    EXPECT_EQ(CString(p.file, 0), "HL_Guide");
    for (std::size_t i = 8; i < 32; ++i)
        EXPECT_EQ(p.file[i], 0) << i;
    EXPECT_EQ(Be32(p.file, 52), 78u + 24) << "AppInfo follows the record list";
    EXPECT_EQ(p.Count(), 3u);
    EXPECT_EQ(p.Offset(0), 78u + 24 + 40);
    EXPECT_EQ(p.Offset(1), p.Offset(0) + 3);
    EXPECT_EQ(p.Offset(2), p.Offset(1)) << "an empty record has size 0";
    EXPECT_EQ(p.Kind(0), 1);
    EXPECT_EQ(p.Kind(1), 12);
    EXPECT_EQ(p.Kind(2), 200);
    EXPECT_EQ(p.Record(0), (Bytes{1, 2, 3}));
    EXPECT_EQ(p.Record(2), (Bytes{9}));
    EXPECT_EQ(p.AppInfoBlock(), Bytes(40, 0xAA));
    EXPECT_EQ(pdb.Build(), p.file) << "deterministic";
}

TEST(PdbWriter, NameIsCutToThirtyOneBytesOnACharacterBoundary) {
    authoring::PdbFile pdb;
    pdb.name = std::string(30, 'x') + "\xC3\xA9" + "tail"; // é straddles byte 31
    Bytes file = pdb.Build();
    EXPECT_EQ(CString(file, 0), std::string(30, 'x'));
    EXPECT_EQ(file[31], 0);
}

TEST(PdbWriter, TooManyRecordsBuildsNothingAndWritesNothing) {
    authoring::PdbFile pdb;
    pdb.records.resize(0x10000);
    EXPECT_TRUE(pdb.Build().empty());
    testing_support::TempDir dir;
    auto path = (dir.path() / "HL_Big.PDB").string();
    EXPECT_FALSE(pdb.WriteTo(path));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PdbWriter, WriteToStoresTheBuiltBytes) {
    authoring::PdbFile pdb;
    pdb.name = "HL_W";
    pdb.appInfo = authoring::AppInfo{}.Build();
    pdb.records = {{14, authoring::PlainTextRecord("hi")}};
    testing_support::TempDir dir;
    auto path = (dir.path() / "HL_W.PDB").string();
    ASSERT_TRUE(pdb.WriteTo(path));
    std::ifstream in(path, std::ios::binary);
    Bytes read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, pdb.Build());
    EXPECT_FALSE(pdb.WriteTo((dir.path() / "missing" / "x.PDB").string()));
}

TEST(PdbWriter, AppInfoFieldsAndStrings) {
    authoring::AppInfo info;
    info.formatVersion = 5;
    info.dbVersion = 105;
    info.dbType = 2;
    info.titleLine1 = "Harbourton";
    info.titleLine2 = "Caf\xC3\xA9 guide";
    info.about = "About text";
    info.groupLabel = "Harbor Lane Guides";
    info.groupOrder = 7;
    info.titleImage = 41;
    info.coverImage = 42;
    info.fontTable = 43;
    Bytes b = info.Build();

    ASSERT_GE(b.size(), 40u);
    EXPECT_EQ(Be16(b, 2), 5);
    EXPECT_EQ(Be16(b, 4), 105);
    EXPECT_EQ(Be16(b, 6), 2);
    EXPECT_EQ(Be16(b, 20), 7);
    EXPECT_EQ(Be16(b, 24), 41);
    EXPECT_EQ(Be16(b, 32), 42);
    EXPECT_EQ(Be16(b, 38), 43);
    EXPECT_EQ(Be16(b, 12), 40) << "strings follow the fixed bytes";
    EXPECT_EQ(CString(b, Be16(b, 12)), "Harbourton");
    EXPECT_EQ(CString(b, Be16(b, 14)), "Caf\xC3\xA9 guide");
    EXPECT_EQ(CString(b, Be16(b, 16)), "About text");
    EXPECT_EQ(CString(b, Be16(b, 18)), "Harbor Lane Guides");
    EXPECT_EQ(CString(b, Be16(b, 22)), "");
    EXPECT_EQ(CString(b, Be16(b, 26)), "");
    for (std::size_t at : {0u, 8u, 9u, 10u, 11u, 28u, 29u, 30u, 31u, 34u, 35u, 36u, 37u})
        EXPECT_EQ(b[at], 0) << at;
    EXPECT_EQ(b.back(), 0);
}

TEST(PdbWriter, CategoryAndEntryRecords) {
    Bytes cat = authoring::CategoryRecord(kNone, 4, 9, "Dining");
    EXPECT_EQ(cat, (Bytes{0xFF, 0xFF, 0, 4, 0, 0, 0, 9, 'D', 'i', 'n', 'i', 'n', 'g', 0}));

    Bytes body{0x80, 'A', 0};
    Bytes entry = authoring::EntryRecord(2, kNone, "Cafe", 1, body);
    EXPECT_EQ(entry, (Bytes{0, 2, 0xFF, 0xFF, 0, 0, 0, 13, 0, 1, 0x80, 'A', 0, 'C', 'a', 'f', 'e', 0}));

    EXPECT_EQ(authoring::PlainTextRecord("a\nb"), (Bytes{'a', '\n', 'b', 0}));
}

TEST(PdbWriter, EntryBodyTooLongForTheTitleOffsetCarriesTheTitleAsAHiddenParagraph) {
    Bytes body(70000, 'x');
    body.front() = 0x80;
    body.back() = 0;
    Bytes entry = authoring::EntryRecord(0, kNone, "Long", 1, body);
    EXPECT_EQ(Be16(entry, 6), 11);
    EXPECT_EQ(Be16(entry, 8), 2);
    EXPECT_EQ(entry[10], 0x80 | 62);
    EXPECT_EQ(CString(entry, 11), "Long");
    EXPECT_EQ(entry.size(), 10 + 1 + 5 + body.size());
}

TEST(PdbWriter, LogFontLayoutIsLittleEndianWithANulTerminatedFace) {
    authoring::FontEntry font;
    font.height = -12;
    font.weight = 700;
    font.italic = 1;
    font.underline = 1;
    font.charSet = 2;
    font.quality = 5;
    font.face = u"Courier New";
    Bytes b = authoring::LogFontBytes(font);
    ASSERT_EQ(b.size(), 92u);
    EXPECT_EQ((Bytes{b.begin(), b.begin() + 4}), (Bytes{0xF4, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ((Bytes{b.begin() + 16, b.begin() + 20}), (Bytes{0xBC, 0x02, 0, 0}));
    EXPECT_EQ(b[20], 1); // italic
    EXPECT_EQ(b[21], 1); // underline
    EXPECT_EQ(b[22], 0); // strike-out
    EXPECT_EQ(b[23], 2); // character set
    EXPECT_EQ(b[26], 5); // quality
    EXPECT_EQ(b[28], 'C');
    EXPECT_EQ(b[29], 0);
    EXPECT_EQ(b[28 + 2 * 10], 'w');
    EXPECT_EQ(b[28 + 2 * 11], 0);

    font.face = std::u16string(40, u'F');
    b = authoring::LogFontBytes(font);
    EXPECT_EQ(b[28 + 2 * 30], 'F');
    EXPECT_EQ(b[28 + 2 * 31], 0) << "a long face keeps its terminator";

    Bytes table = authoring::FontTableRecord({authoring::FontEntry{}, font});
    ASSERT_EQ(table.size(), 1u + 2 * 92);
    EXPECT_EQ(table[0], 2);
    EXPECT_EQ(Bytes(table.begin() + 93, table.end()), b);
}

// The example tree: Dining(1) > Cafes(2) > two entries; Museums(2) > one entry.
TEST(ContentBuilder, LinksTheTreeInTheOrderItemsWereAdded) {
    authoring::ContentBuilder builder("HL_Example");
    auto dining = builder.AddCategory(kNone, "Dining", authoring::Kind::Category);
    auto museums = builder.AddCategory(kNone, "Museums");
    auto cafes = builder.AddCategory(dining, "Cafes");
    auto harbour = builder.AddEntry(cafes, "Harbour Cafe");
    auto bakery = builder.AddEntry(cafes, "Corner Bakery");
    auto museum = builder.AddEntry(museums, "City Museum", 1, {0x80, 'x', 0});
    auto note = builder.AddRecord(authoring::Kind::PlainText, authoring::PlainTextRecord("note"));
    builder.SetEntryBody(bakery, 1, {0x81, 'y', 0});
    authoring::PdbFile pdb = builder.Build();

    ASSERT_EQ(pdb.records.size(), 7u);
    EXPECT_EQ(pdb.name, "HL_Example");
    EXPECT_EQ(Be16(pdb.appInfo, 2), 5);
    struct Row {
        std::uint16_t index;
        std::uint8_t kind;
        std::uint16_t parent, next, sixth;
    };
    const Row rows[] = {
        {dining, 1, kNone, museums, cafes},
        {museums, 2, kNone, kNone, museum},
        {cafes, 2, dining, kNone, harbour},
    };
    for (const Row& r : rows) {
        const Bytes& b = pdb.records[r.index].bytes;
        EXPECT_EQ(pdb.records[r.index].kind, r.kind) << r.index;
        EXPECT_EQ(Be16(b, 0), r.parent) << r.index;
        EXPECT_EQ(Be16(b, 2), r.next) << r.index;
        EXPECT_EQ(Be16(b, 6), r.sixth) << r.index;
    }
    EXPECT_EQ(CString(pdb.records[cafes].bytes, 8), "Cafes");
    EXPECT_EQ(pdb.records[harbour].bytes, authoring::EntryRecord(cafes, bakery, "Harbour Cafe", 0, {}));
    EXPECT_EQ(pdb.records[bakery].bytes,
              authoring::EntryRecord(cafes, kNone, "Corner Bakery", 1, {0x81, 'y', 0}));
    EXPECT_EQ(pdb.records[museum].bytes,
              authoring::EntryRecord(museums, kNone, "City Museum", 1, {0x80, 'x', 0}));
    EXPECT_EQ(pdb.records[note].kind, 14);
    EXPECT_EQ(pdb.records[note].bytes, (Bytes{'n', 'o', 't', 'e', 0}));
}

TEST(ContentBuilder, CategoryWithoutChildrenHasFirstChildZero) {
    authoring::ContentBuilder builder;
    builder.AddCategory(kNone, "Empty");
    builder.AddRawRecord(0, {1});
    authoring::PdbFile pdb = builder.Build();
    EXPECT_EQ(Be16(pdb.records[0].bytes, 6), 0);
    EXPECT_EQ(Be16(pdb.records[0].bytes, 2), kNone) << "raw records are not siblings";
    EXPECT_EQ(pdb.records[1].kind, 0);
}

} // namespace
