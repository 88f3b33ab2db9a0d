// The guide source: its markup reads back what it prints, byte for byte;
// a source folder builds the records it describes, numbered in reading
// order or as pinned; and every problem names its file and line and stops
// the build before anything is written.
#include "authoring/SourceBuilder.h"
#include "authoring/SourceMarkup.h"
#include "authoring/SourceReader.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace {

using authoring::Bytes;
using authoring::SourceElement;
using authoring::SourceParagraph;
using testing_support::TempDir;
using Style = SourceParagraph::Style;
using Type = SourceElement::Type;

Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Fonts 0 and 2 decode UTF-8, font 1 takes every byte as a character.
authoring::FontCharsets Charsets() {
    authoring::Source s;
    s.manifest.fonts = std::vector<authoring::FontEntry>(3);
    (*s.manifest.fonts)[1].charSet = 2;
    return authoring::FontCharsets(s);
}

std::vector<SourceParagraph> ReadBack(const std::string& text, const authoring::FontCharsets& charsets) {
    std::vector<authoring::MarkupProblem> problems;
    std::vector<SourceParagraph> out = authoring::ParseEntryBody(text, 1, charsets, problems);
    for (const auto& p : problems)
        ADD_FAILURE() << "line " << p.line << ": " << p.message << "\n" << text;
    for (SourceParagraph& p : out)
        p.line = 0;
    return out;
}

SourceElement El(Type type, std::uint8_t value = 0) {
    SourceElement e;
    e.type = type;
    e.value = value;
    return e;
}

SourceParagraph Text(std::string_view text, std::uint8_t font = 0, bool continueRow = false) {
    SourceParagraph p;
    p.font = font;
    p.text = B(text);
    p.continueRow = continueRow;
    return p;
}

TEST(SourceMarkup, PrintsReadableTextThatReadsBackTheSameBytes) {
    SourceParagraph museum = Text("Museum", 1);
    museum.elements.push_back(El(Type::Center));
    SourceParagraph phone = Text("555-0100");
    phone.elements.push_back(El(Type::Phone));
    SourceParagraph open = Text("Open", 0, true);
    open.elements.push_back(El(Type::Column, 64));
    SourceParagraph tide = Text("Tide times", 0, true);
    SourceElement lookup = El(Type::RecordLink);
    lookup.target.name = "tides";
    tide.elements.push_back(lookup);
    SourceParagraph picture;
    picture.style = Style::Picture;
    picture.picture.name = "harbour view.jpg";
    SourceParagraph hidden;
    hidden.style = Style::Hidden;
    hidden.text = B("keywords");
    hidden.continueRow = true;

    const struct {
        const char* name;
        std::vector<SourceParagraph> paragraphs;
        const char* text;
    } cases[] = {
        {"the worked example",
         {museum, phone, open},
         "{center font=1}Museum\n\n{phone}555-0100{col=64}Open\n"},
        {"a link continues the row",
         {Text("Good to know: "), tide},
         "Good to know: {lookup=tides}Tide times\n"},
        {"line breaks never leave an empty line", {Text("A\n\nB\n")}, "A\\n\nB\\n\n"},
        {"a line break first", {Text("\nA")}, "\\nA\n"},
        {"spaces at line ends survive editors", {Text("A \n  \nB ")}, "A\\x20\n \\x20\nB\\x20\n"},
        {"markup characters", {Text("{a} \\b")}, "\\{a\\} \\\\b\n"},
        {"an empty paragraph", {Text("")}, "{}\n"},
        {"a picture, quoted", {picture}, "{picture=\"harbour view.jpg\"}\n"},
        {"a hidden paragraph that continues the row first", {hidden}, "{+ hidden}keywords\n"},
        {"bytes that are not UTF-8", {Text("caf\xE9 \xE2\x82\xAC \x01")}, "caf\\xE9 \xE2\x82\xAC \\x01\n"},
        {"a single-byte font writes Latin-1",
         {Text("Gr\xFC\xDF \x80", 1)},
         "{font=1}Gr\xC3\xBC\xC3\x9F \\x80\n"},
    };
    const authoring::FontCharsets charsets = Charsets();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string printed = authoring::PrintEntryBody(c.paragraphs, charsets);
        EXPECT_EQ(printed, c.text);
        EXPECT_EQ(ReadBack(printed, charsets), c.paragraphs);
    }
}

// Any paragraphs at all, with any bytes in them, come back unchanged.
TEST(SourceMarkup, RandomParagraphsReadBackUnchanged) {
    std::mt19937 random(7);
    auto below = [&](unsigned n) { return unsigned(random() % n); };
    const std::vector<std::string> names = {"a",   "cafe-lanterne", "two words",
                                            "x}y", "q\"uote",       "/pics/p.jpg"};
    const std::vector<std::string> pieces = {
        "a",    " ",    "\n",           "{",  "}",  "\\", "\x01", "\x7F", "\xC3\xA9", "\xE2\x82\xAC",
        "\xC3", "\xA9", "\xEF\xBB\xBF", "\t", "\r", "x"};
    const authoring::FontCharsets charsets = Charsets();
    for (int round = 0; round < 400; ++round) {
        std::vector<SourceParagraph> paragraphs(1 + below(6));
        for (SourceParagraph& p : paragraphs) {
            p.continueRow = below(2) == 0;
            for (unsigned e = below(4); e > 0; --e) {
                SourceElement el;
                el.type = Type(below(10));
                el.value = std::uint8_t(below(256));
                el.red = std::uint8_t(below(256));
                el.blue = std::uint8_t(below(256));
                if (el.type == Type::RecordLink) {
                    if (below(2))
                        el.target.record = std::uint16_t(below(65536));
                    else
                        el.target.name = names[below(unsigned(names.size()))];
                } else if (el.type == Type::Raw) {
                    const unsigned length = 1 + below(7);
                    el.raw.push_back(std::uint8_t(length << 4 | below(16)));
                    while (el.raw.size() < length)
                        el.raw.push_back(std::uint8_t(below(256)));
                }
                if (el.type != Type::Column && el.type != Type::RecordLink)
                    el.value = 0;
                if (el.type != Type::Color)
                    el.red = el.blue = 0;
                p.elements.push_back(el);
            }
            p.style = Style(below(3));
            if (p.style == Style::Picture) {
                if (below(2))
                    p.picture.record = std::uint16_t(below(65536));
                else
                    p.picture.name = names[below(unsigned(names.size()))];
                continue;
            }
            p.font = p.style == Style::Font ? std::uint8_t(below(62)) : 0;
            for (unsigned n = below(10); n > 0; --n) {
                const std::string piece =
                    below(4) ? pieces[below(unsigned(pieces.size()))] : std::string(1, char(1 + below(255)));
                p.text.insert(p.text.end(), piece.begin(), piece.end());
            }
        }
        const std::string printed = authoring::PrintEntryBody(paragraphs, charsets);
        ASSERT_EQ(ReadBack(printed, charsets), paragraphs) << printed;
    }
}

TEST(SourceMarkup, NotesKeepTheirLinesAndBytes) {
    for (const char* text :
         {"", "one\ntwo", "ends in a break\n", "\n\nblank lines\n\n", "tab\there \\ {x} \xFF "}) {
        SCOPED_TRACE(text);
        const std::string printed = authoring::PrintNoteText(B(text), 0);
        std::vector<authoring::MarkupProblem> problems;
        EXPECT_EQ(authoring::ParseNoteText(printed, 1, 0, problems), B(text));
        EXPECT_TRUE(problems.empty());
    }
    EXPECT_EQ(authoring::PrintNoteText(B("Tipping\nTen per cent."), 0), "Tipping\nTen per cent.\n");
}

// A source folder written file by file.
class SourceFolder : public ::testing::Test {
protected:
    void Files(const std::map<std::string, std::string>& files) {
        for (const auto& [path, text] : files)
            dir.Write("src/" + path, text);
    }
    std::filesystem::path Root() const { return dir.path() / "src"; }
    std::string Out() const { return (dir.path() / "HL_Out.PDB").string(); }

    // Builds and returns the errors; the output exists exactly when there are none.
    std::vector<authoring::SourceError> Build() {
        std::vector<authoring::SourceError> errors;
        const bool ok = authoring::BuildSourceFolder(Root(), Out(), errors);
        EXPECT_EQ(ok, errors.empty());
        EXPECT_EQ(std::filesystem::exists(Out()), ok);
        EXPECT_FALSE(std::filesystem::exists(Out() + ".part"));
        return errors;
    }
    authoring::PdbFile Built() {
        authoring::SourceRead read = authoring::ReadSource(Root());
        EXPECT_TRUE(read.errors.empty()) << (read.errors.empty() ? "" : read.errors[0].Text());
        authoring::SourceBuild built = authoring::BuildSource(read.source);
        EXPECT_TRUE(built.errors.empty()) << (built.errors.empty() ? "" : built.errors[0].Text());
        return built.file;
    }

    TempDir dir;
};

const char* const kManifest = "name = \"HL_Tiny\"\ntitle = [\"Tiny Town\", \"Guide\"]\n";

TEST_F(SourceFolder, FoldersBecomeTheTreeInReadingOrder) {
    Files({{"guide.toml", kManifest},
           {"20-shops/category.toml", "title = \"Shops & Makers\"\n"},
           {"20-shops/10-books.txt", "+++\ntitle = \"Tidewater Books\"\n+++\n{center picture=books.jpg}\n\n"
                                     "{lookup=tides}Tides{record=cafe}Cafe{category=Sights}Sights\n"},
           {"20-shops/books.jpg", "\xFF\xD8 not really"},
           {"10-Sights/10-Old Town/10-cafe.txt", "+++\ntitle = \"The Cafe\"\n+++\nCoffee.\n"},
           {"_notes/tides.note", "Tide times\nHigh water at noon.\n"},
           {"notes.md", "not part of the guide"}});
    const authoring::PdbFile db = Built();
    // Categories level by level, the entries down the folders, the note, the picture.
    using authoring::kNone;
    const std::vector<authoring::Record> expected = {
        {1, authoring::CategoryRecord(kNone, 1, 2, "Sights")},
        {2, authoring::CategoryRecord(kNone, kNone, 4, "Shops & Makers")},
        {2, authoring::CategoryRecord(0, kNone, 3, "Old Town")},
        {3, authoring::EntryRecord(2, kNone, "The Cafe", 1, {0x80, 'C', 'o', 'f', 'f', 'e', 'e', '.', 0})},
        {3, authoring::EntryRecord(1, kNone, "Tidewater Books", 4,
                                   {0x14, 0xBF, 0, 6,                                   // the picture
                                    0x4A, 0,    0, 5, 0x80, 'T', 'i', 'd', 'e', 's', 0, // the note
                                    0x4A, 2,    0, 3, 0xC0, 'C', 'a', 'f', 'e', 0,      // the entry
                                    0x4A, 3,    0, 0, 0xC0, 'S', 'i', 'g', 'h', 't', 's', 0})},
        {14, authoring::PlainTextRecord("Tide times\nHigh water at noon.")},
        {12, B("\xFF\xD8 not really")},
    };
    ASSERT_EQ(db.records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(db.records[i].kind, expected[i].kind) << i;
        EXPECT_EQ(db.records[i].bytes, expected[i].bytes) << i;
    }
    EXPECT_EQ(db.name, "HL_Tiny");
    EXPECT_TRUE(Build().empty());
}

TEST_F(SourceFolder, PinnedRecordsKeepTheirNumbersAndTheOthersFillTheGaps) {
    Files({{"guide.toml", std::string(kManifest) + "cover = \"cover.bmp\"\n[pictures]\n\"cover.bmp\" = 1\n"},
           {"cover.bmp", "BM"},
           {"10-a/category.toml", "title = \"A\"\nrecord = 0\n"},
           {"10-a/10-x.txt", "+++\ntitle = \"X\"\nrecord = 4\n+++\n"},
           {"10-a/20-y.txt", "+++\ntitle = \"Y\"\n+++\n"},
           {"20-b/10-z.txt", "+++\ntitle = \"Z\"\n+++\n"}});
    const authoring::PdbFile db = Built();
    ASSERT_EQ(db.records.size(), 6u);
    // Pinned: a at 0, the cover at 1, x at 4; b, y, z fill 2, 3, 5 in order.
    EXPECT_EQ(db.records[1].kind, 12);
    EXPECT_EQ(db.records[0].bytes, authoring::CategoryRecord(authoring::kNone, 2, 4, "A"));
    EXPECT_EQ(db.records[4].bytes, authoring::EntryRecord(0, 3, "X", 0, {}));
    EXPECT_EQ(db.records[3].bytes, authoring::EntryRecord(0, authoring::kNone, "Y", 0, {}));
    EXPECT_EQ(db.records[5].bytes, authoring::EntryRecord(2, authoring::kNone, "Z", 0, {}));
}

TEST_F(SourceFolder, ProblemsNameTheFileAndLineAndNothingIsWritten) {
    const std::string entry = "+++\ntitle = \"E\"\n+++\n";
    const struct {
        const char* name;
        std::map<std::string, std::string> files;
        const char* where; // "file:line"
        const char* says;
    } cases[] = {
        {"no manifest", {{"10-a/10-e.txt", entry}}, "guide.toml", "missing"},
        {"TOML syntax", {{"guide.toml", "name = \"HL_X\"\ntitle = = 3\n"}}, "guide.toml:2", ""},
        {"unknown key",
         {{"guide.toml", "name = \"HL_X\"\ncolour = 1\n"}},
         "guide.toml:2",
         "unknown key 'colour'"},
        {"no name", {{"guide.toml", "title = \"T\"\n"}}, "guide.toml:1", "'name' is missing"},
        {"long name",
         {{"guide.toml", "name = \"HL_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\"\n"}},
         "guide.toml:1",
         "31 bytes"},
        {"about too long to show",
         {{"guide.toml", "name = \"HL_X\"\nabout = \"" + std::string(256, 'a') + "\"\n"}},
         "guide.toml:2",
         "255 characters"},
        {"bad version",
         {{"guide.toml", "name = \"HL_X\"\nversion = \"1.5\"\n"}},
         "guide.toml:2",
         "two decimals"},
        {"unknown tag word",
         {{"guide.toml", kManifest}, {"10-a/10-e.txt", entry + "Hello\n\n{bold}x\n"}},
         "10-a/10-e.txt:6",
         "unknown word 'bold'"},
        {"tag not closed",
         {{"guide.toml", kManifest}, {"10-a/10-e.txt", entry + "{font=1\n"}},
         "10-a/10-e.txt:4",
         "not closed"},
        {"font out of range",
         {{"guide.toml", kManifest}, {"10-a/10-e.txt", entry + "\n{font=62}x\n"}},
         "10-a/10-e.txt:5",
         "0 to 61"},
        {"unknown escape",
         {{"guide.toml", kManifest}, {"10-a/10-e.txt", entry + "a\nb \\q\n"}},
         "10-a/10-e.txt:5",
         "unknown escape"},
        {"not UTF-8",
         {{"guide.toml", kManifest}, {"10-a/10-e.txt", entry + "ok\ncaf\xE9\n"}},
         "10-a/10-e.txt:5",
         "not UTF-8"},
        {"front matter not closed",
         {{"guide.toml", kManifest}, {"10-a/10-e.txt", "+++\ntitle = \"E\"\n"}},
         "10-a/10-e.txt:1",
         "closing +++"},
        {"front matter key",
         {{"guide.toml", kManifest}, {"10-a/10-e.txt", "+++\ntitle = \"E\"\nsize = 3\n+++\n"}},
         "10-a/10-e.txt:3",
         "unknown key 'size'"},
        {"too wide for a single-byte font",
         {{"guide.toml", std::string(kManifest) + "[[font]]\nface = \"Symbol\"\ncharset = 2\n"},
          {"10-a/10-e.txt", entry + "\xE2\x82\xAC\n"}},
         "10-a/10-e.txt:4",
         "character set 2"},
        {"unknown id",
         {{"guide.toml", kManifest}, {"10-a/10-e.txt", entry + "x\n\n{record=nowhere}y\n"}},
         "10-a/10-e.txt:6",
         "no category, entry or note has the id 'nowhere'"},
        {"ambiguous id",
         {{"guide.toml", kManifest},
          {"10-a/10-e.txt", entry + "{lookup=same}y\n"},
          {"10-a/20-same.txt", entry},
          {"_notes/same.note", "n"}},
         "10-a/10-e.txt:4",
         "ambiguous"},
        {"missing picture",
         {{"guide.toml", kManifest}, {"10-a/10-e.txt", entry + "{picture=../gone.jpg}\n"}},
         "10-a/10-e.txt:4",
         "no picture '../gone.jpg' (gone.jpg)"},
        {"a picture of another kind",
         {{"guide.toml", kManifest},
          {"10-a/10-e.txt", entry + "{picture=map.png}\n"},
          {"10-a/map.png", "PNG"}},
         "10-a/10-e.txt:4",
         "pictures are .jpg, .jpeg or .bmp"},
        {"picture with text",
         {{"guide.toml", kManifest}, {"10-a/10-e.txt", entry + "{picture=#3}caption\n"}},
         "10-a/10-e.txt:4",
         "no text"},
        {"pinned twice",
         {{"guide.toml", kManifest},
          {"10-a/10-e.txt", "+++\ntitle = \"E\"\nrecord = 1\n+++\n"},
          {"10-a/20-f.txt", "+++\ntitle = \"F\"\nrecord = 1\n+++\n"}},
         "10-a/20-f.txt",
         "pinned twice"},
        {"pinned past the end",
         {{"guide.toml", kManifest}, {"10-a/10-e.txt", "+++\ntitle = \"E\"\nrecord = 9\n+++\n"}},
         "10-a/10-e.txt",
         "past the last record"},
        {"top level not at record 0",
         {{"guide.toml", kManifest},
          {"10-a/category.toml", "title = \"A\"\nrecord = 1\n"},
          {"10-a/10-e.txt", entry}},
         "10-a/",
         "must be record 0"},
        {"raw file not declared",
         {{"guide.toml", kManifest}, {"_records/r.rec", "x"}},
         "_records/r.rec",
         "not declared"},
        {"raw file missing",
         {{"guide.toml", std::string(kManifest) + "[[raw]]\nfile = \"_records/r.rec\"\n"}},
         "guide.toml:3",
         "not there"},
        {"entry set aside",
         {{"guide.toml", kManifest}, {"_notes/e.txt", entry}},
         "_notes/e.txt",
         "belongs in a category folder"},
        {"title with a NUL",
         {{"guide.toml", kManifest}, {"10-a/10-e.txt", "+++\ntitle = { hex = \"4100\" }\n+++\n"}},
         "10-a/10-e.txt:2",
         "NUL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Root());
        Files(c.files);
        const std::vector<authoring::SourceError> errors = Build();
        ASSERT_FALSE(errors.empty());
        const std::string text = errors.front().Text();
        EXPECT_EQ(text.rfind(std::string(c.where) + ":", 0), 0u) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

TEST(SourcePaths, ResolveWithinTheSourceFolder) {
    EXPECT_EQ(authoring::ResolveSourcePath("a/b", "c.jpg"), "a/b/c.jpg");
    EXPECT_EQ(authoring::ResolveSourcePath("a/b", "../c.jpg"), "a/c.jpg");
    EXPECT_EQ(authoring::ResolveSourcePath("a/b", "/x/./c.jpg"), "x/c.jpg");
    EXPECT_EQ(authoring::ResolveSourcePath("a", "../../c.jpg"), "");
    EXPECT_EQ(authoring::WithoutOrderPrefix("030-cafes"), "cafes");
    EXPECT_EQ(authoring::WithoutOrderPrefix("10 Places to Stay"), "Places to Stay");
    EXPECT_EQ(authoring::WithoutOrderPrefix("2024"), "2024");
    EXPECT_EQ(authoring::WithoutOrderPrefix("7-"), "7-");
}

} // namespace
