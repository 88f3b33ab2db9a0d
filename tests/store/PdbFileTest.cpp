#include "store/PdbFile.h"

#include "platform/kernel/LastError.h"
#include "tests/store/StoreFixtures.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace store_fixtures;
using testing_support::MessageBoxRecorder;
using testing_support::TempDir;

namespace {

authoring::PdbFile WithFormat(std::uint16_t version) {
    authoring::AppInfo app;
    app.formatVersion = version;
    authoring::PdbFile db = Guide();
    db.appInfo = app.Build();
    return db;
}

} // namespace

TEST(PdbFileOpen, FormatVersionDecidesTheResultAndTheFileStaysOpen) {
    TempDir dir;
    const struct {
        std::uint16_t version;
        int result;
    } cases[] = {{5, CPdbFile::Ok}, {4, CPdbFile::OlderFormat}, {6, CPdbFile::NewerFormat}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const auto path = Write(dir, "HL_v.PDB", WithFormat(c.version).Build());
        CPdbFile db;
        EXPECT_EQ(db.Open(path), c.result);
        EXPECT_TRUE(db.IsOpen());
        EXPECT_EQ(db.GetPath(), path);
        EXPECT_EQ(db.GetRecordCount(), 6u);
        ASSERT_NE(db.GetAppInfo(), nullptr);
        EXPECT_EQ(db.GetAppInfo()->GetFormatVersion(), c.version);
    }
}

TEST(PdbFileOpen, FailuresLeaveItClosedAndBoxOnlyForSystemErrors) {
    TempDir dir;
    const auto good = Write(dir, "HL_good.PDB", Guide().Build());
    const auto empty = Write(dir, "HL_empty.PDB", Bytes{});
    const auto unreadable = Write(dir, "HL_locked.PDB", Guide().Build());
    ::chmod(plat::Utf16ToUtf8(unreadable).c_str(), 0);
    const bool root = ::geteuid() == 0;
    const auto fifo = dir.path() / "HL_fifo.PDB";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const struct {
        std::u16string path;
        int result;
        const char16_t* box; // null: no box
    } cases[] = {
        {u"a.db", CPdbFile::BadPath, nullptr},
        {u"", CPdbFile::BadPath, nullptr},
        {plat::Utf8ToUtf16Lenient((dir.path() / "HL_missing.PDB").string()), CPdbFile::FileError, nullptr},
        {plat::Utf8ToUtf16Lenient((dir.path() / "gone" / "HL_x.PDB").string()), CPdbFile::FileError, nullptr},
        {plat::Utf8ToUtf16Lenient(dir.path().string()), CPdbFile::FileError, u"Is a directory"},
        {empty, CPdbFile::MappingError, u"No data available"},
        {plat::Utf8ToUtf16Lenient(fifo.string()), CPdbFile::FileError, u"No such device"},
        {unreadable, root ? CPdbFile::Ok : CPdbFile::FileError, root ? nullptr : u"Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(plat::Utf16ToUtf8(c.path));
        CPdbFile db;
        ASSERT_EQ(db.Open(good), CPdbFile::Ok);
        MessageBoxRecorder boxes;
        EXPECT_EQ(db.Open(c.path), c.result);
        if (c.result != CPdbFile::Ok) {
            EXPECT_FALSE(db.IsOpen());
            EXPECT_EQ(db.GetPath(), u"");
            EXPECT_EQ(db.GetAppInfo(), nullptr);
            EXPECT_EQ(db.GetRecord(0), nullptr);
        }
        if (c.box) {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            // The file and the reason.
            EXPECT_EQ(boxes.boxes[0].text, c.path + u"\n\n" + c.box);
            EXPECT_EQ(boxes.boxes[0].caption, u"Error");
            EXPECT_EQ(boxes.boxes[0].flags, 0x40u);
        } else {
            EXPECT_TRUE(boxes.boxes.empty());
        }
    }
}

TEST(PdbFileOpen, DamagedContainersAreRefusedSilently) {
    const Bytes good = Guide().Build();
    const std::size_t size = good.size();
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"header cut short", [](Bytes& b) { b.resize(60); }},
        {"header without a record list",
         [](Bytes& b) {
             b.resize(78);
             PutBe16(b, 76, 1);
         }},
        {"record list past the end", [](Bytes& b) { PutBe16(b, 76, 0xFFFF); }},
        {"record offset past the end", [size](Bytes& b) { PutBe32(b, 78 + 8 * 3, std::uint32_t(size + 1)); }},
        {"offsets descending", [](Bytes& b) { PutBe32(b, 78 + 8 * 4, RecordOffset(b, 3) - 1); }},
        {"AppInfo past the end", [size](Bytes& b) { PutBe32(b, 52, std::uint32_t(size - 39)); }},
        {"AppInfo offset wraps", [](Bytes& b) { PutBe32(b, 52, 0xFFFFFFF0u); }},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.damage(bytes);
        MessageBoxRecorder boxes;
        CPdbFile db;
        EXPECT_EQ(db.Open(Write(dir, "HL_bad.PDB", bytes)), CPdbFile::FileError);
        EXPECT_FALSE(db.IsOpen());
        // Bytes in memory are checked the same way.
        EXPECT_EQ(db.OpenMemory(bytes), CPdbFile::FileError);
        EXPECT_EQ(db.GetAppInfo(), nullptr);
        EXPECT_TRUE(boxes.boxes.empty());
    }
    // The edges that are still sound: an empty last record ending the file,
    // AppInfo's fixed bytes ending the file.
    Bytes edge = good;
    PutBe32(edge, 78 + 8 * 5, std::uint32_t(size));
    CPdbFile db;
    EXPECT_EQ(db.Open(Write(dir, "HL_edge.PDB", edge)), CPdbFile::Ok);
    std::uint32_t recordSize = 99;
    EXPECT_NE(db.GetRecord(5, nullptr, &recordSize), nullptr);
    EXPECT_EQ(recordSize, 0u);
    EXPECT_EQ(db.GetRecordTitle(5), u"");
    PutBe32(edge, 52, std::uint32_t(size - 40));
    EXPECT_EQ(db.Open(Write(dir, "HL_edge2.PDB", edge)), CPdbFile::OlderFormat);
    EXPECT_EQ(db.OpenMemory(edge), CPdbFile::OlderFormat);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(db.GetRecordCount(), 6u);
    EXPECT_EQ(db.GetRecord(5, nullptr, &recordSize), edge.data() + size);
    db.Close();
    EXPECT_EQ(db.GetRecord(0), nullptr);
    EXPECT_EQ(db.OpenMemory({}), CPdbFile::FileError);
}

TEST(PdbFileRecords, LookupGivesKindSizeAndRefusesOutOfRange) {
    TempDir dir;
    const Bytes bytes = Guide().Build();
    CPdbFile db;
    ASSERT_EQ(db.Open(Write(dir, "HL_g.PDB", bytes)), CPdbFile::Ok);

    std::uint8_t kind = 0;
    std::uint32_t size = 0;
    const std::uint8_t* first = db.GetRecord(0, &kind, &size);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(kind, RecordKind::Category);
    EXPECT_EQ(size, RecordOffset(bytes, 1) - RecordOffset(bytes, 0));
    EXPECT_EQ(first, db.GetFileBytes().data() + RecordOffset(bytes, 0));

    ASSERT_NE(db.GetRecord(5, &kind, &size), nullptr);
    EXPECT_EQ(kind, RecordKind::Entry);
    EXPECT_EQ(size, bytes.size() - RecordOffset(bytes, 5));
    EXPECT_NE(db.GetRecord(5), nullptr);

    kind = 77;
    size = 77;
    EXPECT_EQ(db.GetRecord(6, &kind, &size), nullptr);
    EXPECT_EQ(kind, 77);
    EXPECT_EQ(size, 77u);

    std::uint16_t v = 0;
    EXPECT_TRUE(db.ReadRecordU16(2, 0, &v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(db.ReadRecordU16(2, size, &v));
    EXPECT_EQ(db.GetRecordString(2, 8), u"Cafes");
    EXPECT_EQ(db.GetRecordString(2, 1000), u"");

    db.Close();
    EXPECT_EQ(db.GetRecord(0), nullptr);
    EXPECT_TRUE(db.Close());
}

TEST(PdbFileText, StringsAreBoundedAndLimitedToTheFixedBuffer) {
    TempDir dir;
    authoring::AppInfo app;
    app.titleLine1 = std::string(255, 'a');
    app.titleLine2 = std::string(256, 'b');
    app.about = "caf\xC3\xA9 \xE2\x82\xAC";
    app.groupLabel = "Harbour";
    authoring::PdbFile file;
    file.name = "HL_Name";
    file.appInfo = app.Build();
    Bytes bytes = file.Build();
    // With no records AppInfo ends the file: the last string loses its NUL.
    ASSERT_EQ(bytes.back(), 0);
    bytes.pop_back();

    CPdbFile db;
    ASSERT_EQ(db.Open(Write(dir, "HL_t.PDB", bytes)), CPdbFile::Ok);
    const CAppInfo& info = *db.GetAppInfo();
    EXPECT_EQ(std::u16string(info.GetTitleLine1()), std::u16string(255, u'a'));
    EXPECT_EQ(std::u16string(info.GetTitleLine2()), u"");
    EXPECT_EQ(std::u16string(info.GetAboutText()), u"caf\u00E9 \u20AC");
    EXPECT_EQ(std::u16string(info.GetGroupLabel()), u"Harbour");
    EXPECT_EQ(std::u16string(db.GetName()), u"HL_Name");

    // Bytes that are not UTF-8 are read in the device's code page; a name
    // filling its field is cut at the field.
    std::fill(bytes.begin(), bytes.begin() + 32, std::uint8_t('N'));
    const std::string caf = "caf";
    const auto at = std::search(bytes.begin(), bytes.end(), caf.begin(), caf.end());
    ASSERT_NE(at, bytes.end());
    at[3] = 0xFF;
    ASSERT_EQ(db.Open(Write(dir, "HL_t.PDB", bytes)), CPdbFile::Ok);
    EXPECT_EQ(std::u16string(db.GetAppInfo()->GetAboutText()), u"caf\u00FF\u00A9 \u00E2\u201A\u00AC");
    EXPECT_EQ(std::u16string(db.GetName()), std::u16string(32, u'N'));
}

TEST(PdbFileContent, ChainsFollowNextLinksWithinTheRecordCount) {
    TempDir dir;
    authoring::PdbFile file = Guide();
    CPdbFile db;
    ASSERT_EQ(db.Open(Write(dir, "HL_g.PDB", file.Build())), CPdbFile::Ok);
    std::vector<std::uint32_t> chain{42};
    const struct {
        std::uint32_t start;
        std::vector<std::uint32_t> chain;
    } cases[] = {{0, {0, 1}}, {3, {3, 4}}, {5, {5}}, {6, {}}, {kNoRecord, {}}};
    for (const auto& c : cases) {
        EXPECT_TRUE(db.GetChain(c.start, chain));
        EXPECT_EQ(chain, c.chain) << c.start;
    }

    // A loop 3 -> 4 -> 3 ends after as many steps as there are records; a
    // record too short for its next field ends the chain with itself.
    PutBe16(file.records[4].bytes, 2, 3);
    file.records[5].bytes.resize(3);
    ASSERT_EQ(db.Open(Write(dir, "HL_loop.PDB", file.Build())), CPdbFile::Ok);
    db.GetChain(3, chain);
    EXPECT_EQ(chain, (std::vector<std::uint32_t>{3, 4, 3, 4, 3, 4}));
    db.GetChain(5, chain);
    EXPECT_EQ(chain, (std::vector<std::uint32_t>{5}));
}

TEST(PdbFileContent, IndexListFollowsTheKindsInRecordOrder) {
    const struct {
        std::vector<std::uint8_t> kinds;
        std::vector<std::uint32_t> list;
    } cases[] = {
        {{2, 2, 3, 3, 2, 3}, {0, 1}}, {{3, 3, 1, 3}, {0, 1}},
        {{3, 3, 2, 3}, {0, 1, 2}},    {{2, 12, 2}, {0}},
        {{1, 0, 2, 1, 2, 3}, {2, 4}}, {{}, {}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        authoring::PdbFile file;
        file.name = "HL_Kinds";
        file.appInfo = authoring::AppInfo().Build();
        for (std::uint8_t k : c.kinds)
            file.records.push_back(
                {k, authoring::CategoryRecord(authoring::kNone, authoring::kNone, 0, "x")});
        CPdbFile db;
        ASSERT_EQ(db.Open(Write(dir, "HL_k.PDB", file.Build())), CPdbFile::Ok);
        std::vector<std::uint32_t> list{99};
        EXPECT_TRUE(db.GetIndexList(list));
        EXPECT_EQ(list, c.list);
    }
}

TEST(PdbFileContent, TitlesDependOnTheKindAndStayInsideTheRecord) {
    TempDir dir;
    authoring::PdbFile file = Guide();
    file.records.push_back({12, authoring::CategoryRecord(0, 0, 0, "not a title")});
    // Record 7: an entry whose title offset points past its end; record 8:
    // a category title without its NUL, followed by another record.
    Bytes entry = authoring::EntryRecord(2, authoring::kNone, "Far", 0, {});
    PutBe16(entry, 6, 500);
    file.records.push_back({3, entry});
    Bytes cut = authoring::CategoryRecord(0, authoring::kNone, 0, "Cut");
    cut.pop_back();
    file.records.push_back({2, cut});
    file.records.push_back({2, authoring::CategoryRecord(0, authoring::kNone, 0, "Next")});
    CPdbFile db;
    ASSERT_EQ(db.Open(Write(dir, "HL_g.PDB", file.Build())), CPdbFile::Ok);

    const struct {
        std::uint32_t index;
        std::u16string title;
    } cases[] = {{0, u"Dining"}, {2, u"Cafes"}, {3, u"Harbour Cafe"}, {6, u""},
                 {7, u""},       {8, u"Cut"},   {9, u"Next"},         {10, u""}};
    for (const auto& c : cases)
        EXPECT_EQ(db.GetRecordTitle(c.index), c.title) << c.index;
}

TEST(PdbFileDelete, RemovesTheFileOrReopensItAfterTheError) {
    TempDir dir;
    const auto path = Write(dir, "cards/HL_del.PDB", Guide().Build());
    CPdbFile db;
    ASSERT_EQ(db.Open(path), CPdbFile::Ok);
    if (::geteuid() != 0) {
        ::chmod((dir.path() / "cards").c_str(), 0555);
        MessageBoxRecorder boxes;
        EXPECT_FALSE(db.Delete());
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, u"Permission denied");
        EXPECT_TRUE(db.IsOpen());
        EXPECT_EQ(db.GetPath(), path);
        ::chmod((dir.path() / "cards").c_str(), 0755);
    }
    EXPECT_TRUE(db.Delete());
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "cards/HL_del.PDB"));

    // What even root cannot delete: the path has become a folder.
    ASSERT_EQ(db.Open(Write(dir, "HL_dir.PDB", Guide().Build())), CPdbFile::Ok);
    std::filesystem::remove(dir.path() / "HL_dir.PDB");
    std::filesystem::create_directory(dir.path() / "HL_dir.PDB");
    MessageBoxRecorder boxes;
    EXPECT_FALSE(db.Delete());
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes[0].text,
              plat::Utf8ToUtf16Lenient((dir.path() / "HL_dir.PDB").string()) + u"\n\nIs a directory");
    EXPECT_FALSE(db.IsOpen()); // the reopen failed too
}

TEST(ShowLastError, ReportsTheSystemTextOrTheCode) {
    MessageBoxRecorder boxes;
    plat::SetLastError(2);
    EXPECT_TRUE(ShowLastError());
    EXPECT_TRUE(boxes.boxes.empty());

    plat::SetLastError(13);
    EXPECT_TRUE(ShowLastError());
    plat::SetLastError(0x1234);
    EXPECT_FALSE(ShowLastError());
    plat::SetLastError(0x12345);
    EXPECT_FALSE(ShowLastError());
    ASSERT_EQ(boxes.boxes.size(), 3u);
    EXPECT_EQ(boxes.boxes[0].text, u"Permission denied");
    EXPECT_EQ(boxes.boxes[1].text, u"Unlisted error message.  Error Code: (0x1234)");
    EXPECT_EQ(boxes.boxes[2].text, u"Unlisted error message.  Error Code: (0x12345)");
    for (const auto& b : boxes.boxes) {
        EXPECT_EQ(b.caption, u"Error");
        EXPECT_EQ(b.flags, 0x40u);
    }
}

namespace {

// Forty entries of about 600 bytes: a file of some pages, AppInfo and the
// record list in its first.
authoring::PdbFile Pages() {
    authoring::ContentBuilder b("HL_Pages");
    const auto category = b.AddCategory(authoring::kNone, "Everything");
    for (int i = 0; i < 40; ++i)
        b.AddEntry(category, "Entry " + std::to_string(i), 1, Bytes(600, std::uint8_t('a' + i % 26)));
    return b.Build();
}

} // namespace

// Another program cuts the database short while it is open: what lay past
// the new end reads as zeros, and from then on no record is found and the
// damage handler has been told, once. Never a crash.
TEST(PdbFileChanged, AFileCutShortReadsZerosAndFindsNoMoreRecords) {
    TempDir dir;
    const auto path = Write(dir, "HL_Pages.PDB", Pages().Build());
    CPdbFile db;
    int told = 0;
    db.SetDamageHandler([&] { ++told; });
    ASSERT_EQ(db.Open(path), CPdbFile::Ok);
    const std::uint32_t last = db.GetRecordCount() - 1;
    const auto record = db.GetRecordSpan(last);
    ASSERT_GT(record.size(), 600u);
    const std::size_t fileSize = db.GetFileBytes().size();
    ASSERT_GT(fileSize, 20000u);

    ASSERT_TRUE(testing_support::TruncateInAChild(plat::Utf16ToUtf8(path), 8192));
    EXPECT_EQ(std::count(record.begin(), record.end(), 0), std::ptrdiff_t(record.size()));
    EXPECT_TRUE(db.IsDamaged());
    EXPECT_EQ(told, 0) << "told at the next record access";
    EXPECT_EQ(db.GetRecord(0), nullptr);
    EXPECT_EQ(db.GetRecordTitle(1), u"");
    std::vector<std::uint32_t> list{1, 2};
    EXPECT_TRUE(db.GetChain(0, list));
    EXPECT_TRUE(list.empty());
    db.GetIndexList(list);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(db.VerifyUnchanged());
    EXPECT_EQ(told, 1);
    db.Close();
    EXPECT_FALSE(db.IsDamaged());

    // Cut within its last page, the file faults nowhere: its size tells.
    const auto second = Write(dir, "HL_Second.PDB", Pages().Build());
    ASSERT_EQ(db.Open(second), CPdbFile::Ok);
    EXPECT_TRUE(db.VerifyUnchanged());
    ASSERT_TRUE(testing_support::TruncateInAChild(plat::Utf16ToUtf8(second), fileSize - 1));
    EXPECT_FALSE(db.VerifyUnchanged());
    EXPECT_EQ(db.GetRecord(0), nullptr);
    EXPECT_EQ(told, 2);

    // Written in place: a record list that now points past the end is no
    // longer trusted.
    const auto third = Write(dir, "HL_Third.PDB", Pages().Build());
    ASSERT_EQ(db.Open(third), CPdbFile::Ok);
    {
        std::fstream out(plat::Utf16ToUtf8(third), std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(78 + 8 * 3);
        const char past[4] = {0x7F, 0, 0, 0};
        out.write(past, 4);
    }
    EXPECT_NE(db.GetRecord(1), nullptr);
    EXPECT_EQ(db.GetRecord(2), nullptr);
    EXPECT_EQ(db.GetRecord(1), nullptr) << "damaged from then on";
    EXPECT_EQ(told, 3);
}

// A watched database notices a change without reading anything.
TEST(PdbFileChanged, AWatchedFileIsDamagedByAnyChange) {
    TempDir dir;
    const struct {
        const char* what;
        std::function<void(const std::string&)> change;
    } cases[] = {
        {"cut short", [](const std::string& p) { testing_support::TruncateInAChild(p, 100); }},
        {"written", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }},
        {"deleted", [](const std::string& p) { std::filesystem::remove(p); }},
        {"moved", [](const std::string& p) { std::filesystem::rename(p, p + ".moved"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = Write(dir, "HL_Watched.PDB", Pages().Build());
        std::mutex m;
        std::condition_variable cv;
        int told = 0;
        CPdbFile db;
        db.WatchForChanges();
        db.SetDamageHandler([&] {
            std::lock_guard lock(m);
            ++told;
            cv.notify_all();
        });
        ASSERT_EQ(db.Open(path), CPdbFile::Ok);
        EXPECT_FALSE(db.IsDamaged());
        c.change(plat::Utf16ToUtf8(path));
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return told > 0; }));
        lock.unlock();
        EXPECT_TRUE(db.IsDamaged());
        EXPECT_EQ(db.GetRecord(0), nullptr);
        db.Close();
        EXPECT_EQ(told, 1);
        std::filesystem::remove(plat::Utf16ToUtf8(path) + ".moved");
    }
}
