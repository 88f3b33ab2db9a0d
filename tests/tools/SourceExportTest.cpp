// export --source and quillora-make build, the round trip: for every kind of
// database the tests write, damaged ones included, the database built from
// the exported source shows the same info, tree, index and records (`text
// --json` of each) as the original; and a database that is damaged at
// random exports without a crash or not at all.
#include "tools/SourceExport.h"

#include "authoring/Markup.h"
#include "authoring/SampleGuide.h"
#include "authoring/SourceBuilder.h"
#include "authoring/Synthetic.h"
#include "platform/kernel/Unicode.h"
#include "store/PdbFile.h"
#include "tests/app/ProgramDatabases.h"
#include "tests/screens/ScreenFixtures.h"
#include "tests/store/StoreFixtures.h"
#include "tools/Commands.h"
#include "tools/ContentCommands.h"
#include "tools/StoreCommands.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using authoring::Bytes;
using authoring::kNone;
using authoring::Paragraph;
using nlohmann::json;
using testing_support::TempDir;

struct Views {
    json info, tree, index;
    std::vector<json> texts;
};

Views ViewsOf(const fs::path& path) {
    Views v;
    int code = 0;
    const std::u16string wide = plat::Utf8ToUtf16Lenient(path.string());
    v.info = tools::InfoJson(wide, code);
    v.tree = tools::TreeJson(wide, code);
    v.index = tools::IndexJson(wide, code);
    for (std::uint32_t i = 0; i < v.info.value("records", 0u); ++i)
        v.texts.push_back(tools::ContentTextJson(path.string(), i, code));
    return v;
}

void ExpectSameViews(const Views& a, const Views& b) {
    EXPECT_EQ(a.info, b.info);
    EXPECT_EQ(a.tree, b.tree);
    EXPECT_EQ(a.index, b.index);
    ASSERT_EQ(a.texts.size(), b.texts.size());
    for (std::size_t i = 0; i < a.texts.size(); ++i)
        EXPECT_EQ(a.texts[i], b.texts[i]) << "record " << i;
}

Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct Trip {
    tools::SourceExportResult exported;
    fs::path source, original, rebuilt;
};

// Exports `bytes`, builds the source and compares the two databases' views.
Trip RoundTrip(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    Trip t;
    t.original = dir.Write(name + ".PDB", bytes);
    t.source = dir.path() / name;
    t.rebuilt = dir.path() / (name + "-built.PDB");
    t.exported = tools::ExportSource(plat::Utf8ToUtf16Lenient(t.original.string()), t.source);
    EXPECT_TRUE(t.exported.ok) << t.exported.error;
    if (!t.exported.ok)
        return t;
    std::vector<authoring::SourceError> errors;
    EXPECT_TRUE(authoring::BuildSourceFolder(t.source, t.rebuilt.string(), errors))
        << (errors.empty() ? "" : errors.front().Text());
    if (errors.empty())
        ExpectSameViews(ViewsOf(t.original), ViewsOf(t.rebuilt));
    return t;
}

std::string FileText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool AnyFileSays(const fs::path& folder, const std::string& text) {
    for (const auto& f : fs::recursive_directory_iterator(folder))
        if (f.is_regular_file() && FileText(f.path()).find(text) != std::string::npos)
            return true;
    return false;
}

TEST(SourceExport, TheSampleGuideComesBackByteForByteWithoutPinsOrRawRecords) {
    TempDir dir;
    const Trip t = RoundTrip(dir, "HL_Harbourton", authoring::SampleGuide::Build().Build());
    EXPECT_EQ(t.exported.records, 91u);
    EXPECT_EQ(t.exported.rawRecords, 0u);
    EXPECT_EQ(ReadAll(t.rebuilt), ReadAll(t.original));
    EXPECT_FALSE(AnyFileSays(t.source, "record ="));
    EXPECT_TRUE(fs::exists(t.source / "10-dining" / "10-cafes" / "10-cafe-lanterne.txt"));
    EXPECT_TRUE(fs::exists(t.source / "10-dining" / "10-cafes" / "cafe-lanterne.bmp"));
}

TEST(SourceExport, SyntheticDatabasesComeBackByteForByte) {
    TempDir dir;
    authoring::SyntheticOptions options;
    options.entries = 150;
    options.entryBytes = 300;
    options.topCategories = 3;
    const Trip t = RoundTrip(dir, "HL_Synthetic", authoring::SyntheticDatabase(options).Build().Build());
    EXPECT_EQ(t.exported.rawRecords, 0u);
    EXPECT_EQ(ReadAll(t.rebuilt), ReadAll(t.original));
}

// The store's and the screens' fixtures, and what their tests break in them.
TEST(SourceExport, TheTestsFixturesComeBackAsTheyShow) {
    using namespace store_fixtures;
    std::vector<std::pair<std::string, Bytes>> cases;
    // Those the writer made as they are, which need no raw record.
    const std::set<std::string> wellFormed = {"guide", "format4", "format6", "deep", "subjects"};
    cases.push_back({"guide", Guide().Build()}); // cover, title and font table name no record
    for (std::uint16_t format : {4, 6}) {
        authoring::PdbFile db = Guide();
        authoring::AppInfo app;
        app.formatVersion = format;
        app.dbType = 9;
        db.appInfo = app.Build();
        cases.push_back({"format" + std::to_string(format), db.Build()});
    }
    {
        authoring::PdbFile loop = Guide(); // category chains that loop
        PutBe16(loop.records[2].bytes, 6, 1);
        PutBe16(loop.records[1].bytes, 6, 2);
        cases.push_back({"tree-loop", loop.Build()});
        authoring::PdbFile next = Guide(); // a next link back, a record too short for its link
        PutBe16(next.records[4].bytes, 2, 3);
        next.records[5].bytes.resize(3);
        cases.push_back({"chain-loop", next.Build()});
    }
    for (const std::vector<std::uint8_t>& kinds :
         {std::vector<std::uint8_t>{2, 2, 3, 3, 2, 3}, {3, 3, 2, 3}, {2, 12, 2}, {1, 0, 2, 1, 2, 3}, {}}) {
        authoring::PdbFile db;
        db.name = "HL_Kinds";
        db.appInfo = authoring::AppInfo().Build();
        for (std::uint8_t k : kinds)
            db.records.push_back({k, authoring::CategoryRecord(kNone, kNone, 0, "x")});
        cases.push_back({"kinds" + std::to_string(cases.size()), db.Build()});
    }
    {
        authoring::PdbFile db = Guide(); // titles outside their records
        db.records.push_back({12, authoring::CategoryRecord(0, 0, 0, "not a title")});
        Bytes far = authoring::EntryRecord(2, kNone, "Far", 0, {});
        PutBe16(far, 6, 500);
        db.records.push_back({3, far});
        Bytes cut = authoring::CategoryRecord(0, kNone, 0, "Cut");
        cut.pop_back();
        db.records.push_back({2, cut});
        cases.push_back({"titles", db.Build()});
    }
    {
        Bytes strings = Guide().Build(); // AppInfo strings that do not show
        const std::string needle = "Harbourton";
        std::search(strings.begin(), strings.end(), needle.begin(), needle.end())[2] = 0xFF;
        cases.push_back({"strings", strings});
    }
    cases.push_back({"deep", screen_fixtures::Deep().db.Build()});
    cases.push_back({"parent-loop", screen_fixtures::ParentLoop().Build()});
    {
        authoring::PdbFile subjects = programtest::Subjects(11);
        subjects.records.push_back({12, programtest::SmallJpeg()});
        authoring::AppInfo info;
        info.titleLine1 = "Line one";
        info.coverImage = info.titleImage = std::uint16_t(subjects.records.size() - 1);
        subjects.appInfo = info.Build();
        cases.push_back({"subjects", subjects.Build()});
    }
    TempDir dir;
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const Trip t = RoundTrip(dir, name, bytes);
        if (wellFormed.count(name)) {
            EXPECT_EQ(t.exported.rawRecords, 0u);
        }
    }
}

// Everything the markup can hold, and records that are not what their kind says.
authoring::PdbFile Awkward() {
    authoring::ContentBuilder b("HL_Awkward");
    const auto top = b.AddCategory(kNone, "Caf\xE9s \xE2\x80\x93 bytes", authoring::Kind::Category);
    const auto mixed = b.AddCategory(top, "Mixed", authoring::Kind::Category); // holds an entry too
    const auto leaf = b.AddCategory(mixed, "Leaf");
    const auto empty = b.AddCategory(top, "Empty but says categories", authoring::Kind::Category);
    (void)empty;
    authoring::Markup m;
    m.Add(Paragraph().Center().Font(1).Text("Caf\xE9 \xC3\xA9 \x01\r\t{x}\\ "));
    m.Add(Paragraph().ContinueRow().Font(2).Text("Gr\xFC\xDF"));
    m.Add(Paragraph().Text("\nlead\n\n\ntrail\n"));
    m.Add(Paragraph().Font(0).Phone("(555) 010-0199 ext. 2"));
    m.Add(Paragraph().Color(1, 2, 3).RecordLink(authoring::RecordLinkKind::LookupToo, 0).Text("lookup one"));
    m.Add(Paragraph().RecordLink(authoring::RecordLinkKind(7), 3).Element(0x2B, {0xFF}).Text("kind seven"));
    m.Add(Paragraph().Element(0x35, {0x80, 0x41}).Text("a phone of length 3"));
    m.Add(Paragraph().JumpRecord(900).Text("nowhere"));
    m.Add(Paragraph().Picture(1));   // a category, not a picture
    m.Add(Paragraph().Picture(999)); // no such record
    m.Add(Paragraph().ContinueRow().Hidden().Text("hidden \xFF bytes"));
    m.Add(Paragraph().Event().Right().Web("example.org"));
    m.Add(Paragraph().Email("someone@example.org"));
    b.AddEntry(mixed, "Title \xE9 not UTF-8", m.Count(), m.Bytes());
    b.AddEntry(leaf, "Plain");
    authoring::Markup truncated;
    truncated.Add(Paragraph().Text("cut"));
    Bytes cut = truncated.Bytes();
    cut.pop_back();
    b.AddEntry(leaf, "No NUL", 1, cut);
    b.AddEntry(leaf, "Zero length element", 2, {0x80, 'a', 0, 0x02, 0x80, 'b', 0});
    b.AddEntry(leaf, "Promises more", 3, {0x80, 'a', 0});
    b.AddRecord(authoring::Kind::PlainText, authoring::PlainTextRecord("note\n\n\xFF\n  trailing  "));
    b.AddRecord(authoring::Kind::PlainText, Bytes{'a', 0, 'b', 0});
    b.AddRecord(authoring::Kind::PlainText, Bytes{'n', 'o', ' ', 'n', 'u', 'l'});
    b.AddRecord(authoring::Kind::JpegImage,
                Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    b.AddRecord(authoring::Kind::JpegImage, programtest::SmallJpeg());
    b.AddRawRecord(7, Bytes{1, 2, 3});
    b.AddRawRecord(0, Bytes{});
    std::vector<authoring::FontEntry> fonts(3);
    fonts[1].weight = 700;
    fonts[2].charSet = 2;
    fonts[2].face = u"Symbol \u00C5";
    fonts[2].pitchAndFamily = 0x22;
    b.appInfo.fontTable = b.AddRawRecord(0, authoring::FontTableRecord(fonts));
    b.appInfo.coverImage = 1; // a category
    authoring::PdbFile db = b.Build();
    db.records[leaf].bytes[4] = 0x7E; // a byte no one reads
    return db;
}

TEST(SourceExport, WhatTheMarkupCannotSayIsKeptAsBytes) {
    TempDir dir;
    const Trip t = RoundTrip(dir, "HL_Awkward", Awkward().Build());
    EXPECT_GT(t.exported.rawRecords, 0u);
    EXPECT_TRUE(AnyFileSays(t.source, "link=1:"));
    EXPECT_TRUE(AnyFileSays(t.source, "raw=2BFF"));
    EXPECT_TRUE(AnyFileSays(t.source, "{font=2}Gr\xC3\xBC\xC3\x9F"));

    // Categories nested deeper than the folders go, and a font table of
    // another kind.
    authoring::ContentBuilder deep("HL_Deep");
    std::uint16_t parent = kNone;
    for (int level = 0; level < 15; ++level)
        parent = deep.AddCategory(parent, "Level " + std::to_string(level), authoring::Kind::Category);
    deep.AddEntry(parent, "Bottom", 1, Paragraph().Font(1).Text("\xE9").Bytes());
    authoring::FontEntry symbol;
    symbol.charSet = 2;
    deep.appInfo.fontTable =
        deep.AddRecord(authoring::Kind::PlainText, authoring::FontTableRecord({{}, symbol}));
    EXPECT_GT(RoundTrip(dir, "HL_Deeper", deep.Build().Build()).exported.rawRecords, 0u);

    // A picture at record 0, where the tree starts.
    authoring::ContentBuilder first("HL_First");
    first.AddRecord(authoring::Kind::JpegImage, programtest::SmallJpeg());
    const auto category = first.AddCategory(kNone, "Unreachable");
    first.AddEntry(category, "Shows record 0", 1, Paragraph().Picture(0).Bytes());
    RoundTrip(dir, "HL_First", first.Build().Build());
}

TEST(SourceExport, RandomDamageExportsAndComesBackOrDoesNotOpen) {
    const Bytes good = Awkward().Build();
    std::mt19937 random(11);
    TempDir dir;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        Bytes bad = good;
        for (unsigned n = 1 + random() % 8; n > 0; --n)
            bad[random() % bad.size()] = std::uint8_t(random());
        const std::string name = "HL_Bad" + std::to_string(round);
        const fs::path original = dir.Write(name + ".PDB", bad);
        CPdbFile db;
        if (db.Open(plat::Utf8ToUtf16Lenient(original.string())) > CPdbFile::NewerFormat) {
            const auto r =
                tools::ExportSource(plat::Utf8ToUtf16Lenient(original.string()), dir.path() / name);
            EXPECT_FALSE(r.ok);
            EXPECT_NE(r.error.find("does not open"), std::string::npos) << r.error;
            EXPECT_FALSE(fs::exists(dir.path() / name));
            continue;
        }
        db.Close();
        RoundTrip(dir, name, bad);
    }
}

TEST(SourceExport, RefusesAFolderInUseAndLeavesNothingOnFailure) {
    TempDir dir;
    const fs::path db = dir.Write("HL_Guide.PDB", store_fixtures::Guide().Build());
    dir.Write("used/keep.txt", std::string("mine"));
    auto r = tools::ExportSource(plat::Utf8ToUtf16Lenient(db.string()), dir.path() / "used");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("not an empty folder"), std::string::npos);
    EXPECT_EQ(FileText(dir.path() / "used" / "keep.txt"), "mine");

    r = tools::ExportSource(u"/nowhere/HL_None.PDB", dir.path() / "none");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists(dir.path() / "none"));

    // An empty folder is taken, a name that ends in '/' too; no working
    // folder is left beside them.
    fs::create_directory(dir.path() / "empty");
    EXPECT_TRUE(tools::ExportSource(plat::Utf8ToUtf16Lenient(db.string()), dir.path() / "empty").ok);
    EXPECT_TRUE(tools::ExportSource(plat::Utf8ToUtf16Lenient(db.string()), dir.path() / "slash/").ok);
    EXPECT_TRUE(fs::exists(dir.path() / "slash" / "guide.toml"));
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        entries += e.path().filename().string()[0] == '.';
    EXPECT_EQ(entries, 0u);
}

TEST(SourceExport, ExportWithSourceWritesTheFolderAndReportsFailure) {
    TempDir dir;
    const fs::path db = dir.Write("HL_Guide.PDB", store_fixtures::Guide().Build());
    const std::string out = (dir.path() / "out").string();
    auto run = [](std::vector<std::string> reversedArgs, int& exitCode) {
        CLI::App app;
        tools::AddExportCommand(app, exitCode);
        testing::internal::CaptureStderr();
        try {
            app.parse(reversedArgs);
        } catch (const CLI::ParseError&) {
            exitCode = 2;
        }
        return testing::internal::GetCapturedStderr();
    };
    for (const bool good : {true, false}) {
        int exitCode = -1;
        const std::string log =
            run({out, good ? db.string() : "/nowhere/HL_None.PDB", "--source", "export"}, exitCode);
        EXPECT_EQ(exitCode, good ? 0 : 1);
        EXPECT_NE(log.find(good ? "/out: the source of " : "does not open"), std::string::npos) << log;
    }
    EXPECT_TRUE(fs::exists(dir.path() / "out" / "guide.toml"));

    // A source folder holds the author's edits: nothing replaces it.
    int exitCode = -1;
    run({(dir.path() / "forced").string(), db.string(), "--force", "--source", "export"}, exitCode);
    EXPECT_EQ(exitCode, 2);
    EXPECT_FALSE(fs::exists(dir.path() / "forced"));
    const std::string log = run({out, db.string(), "--source", "export"}, exitCode);
    EXPECT_EQ(exitCode, 1);
    EXPECT_NE(log.find("not an empty folder"), std::string::npos) << log;
}

} // namespace
