// export: the site's files, escaping, links as the viewer opens them, the
// output folder's replacement rules, hostile databases, the progress bar,
// and a real browser reading the sample guide's site.
#include "tools/ExportCommand.h"

#include "authoring/Images.h"
#include "authoring/Markup.h"
#include "authoring/SampleGuide.h"
#include "authoring/Synthetic.h"
#include "content/LinkHandler.h"
#include "platform/gfx/Png.h"
#include "store/PdbFile.h"
#include "tests/support/TempDir.h"
#include "tests/support/fonts/TestFonts.h"
#include "tests/tools/HeadlessBrowser.h"
#include "tools/SiteWriter.h"

#include <deque>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using authoring::Kind;
using authoring::kNone;
using authoring::Paragraph;

struct Exported {
    int exitCode = -1;
    std::string log;
};

Exported Export(const fs::path& database, const fs::path& out, bool force = false) {
    testing_support::UseTestFonts();
    std::ostringstream log;
    tools::ExportOptions options;
    options.force = force;
    Exported run;
    run.exitCode = tools::ExportSite(database.string(), out, options, log);
    run.log = log.str();
    return run;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text)
        out += c == '&' ? std::string("&amp;") : std::string(1, c);
    return out;
}

// Everything in the folder beside the output (leftover work folders show).
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A guide with a hostile title at every level and every kind of link.
struct Fixture {
    testing_support::TempDir dir;
    fs::path database;
    std::uint16_t top = 0, leaf = 0, entry = 0, second = 0, note = 0, bmp = 0, jpeg = 0;
    authoring::Bytes jpegBytes;

    Fixture() {
        authoring::ContentBuilder b("HL_Export");
        b.appInfo.titleLine1 = "<script>&\"Guide";
        b.appInfo.titleLine2 = "Second & line";
        b.appInfo.about = "One\nTwo\x01";
        top = b.AddCategory(kNone, "Sights", Kind::Category);
        leaf = b.AddCategory(top, "<script>&\"", Kind::LeafCategory);
        entry = b.AddEntry(leaf, "<script>alert(1)</script>&\"");
        second = b.AddEntry(leaf, "Second");
        note = b.AddRecord(Kind::PlainText, authoring::PlainTextRecord("Tide times\nTwo a day & <b>"));
        bmp = b.AddRecord(Kind::JpegImage, authoring::EncodeBmp(authoring::Image(20, 10, {255, 0, 0})));
        jpegBytes = authoring::EncodeJpeg(authoring::Image(30, 12, {0, 0, 255}));
        jpeg = b.AddRecord(Kind::JpegImage, jpegBytes);
        authoring::FontEntry mono;
        mono.height = -11;
        mono.face = u"Courier New";
        authoring::FontEntry hostile;
        hostile.height = 16;
        hostile.weight = 700;
        hostile.face = u"Evil\"Face</style>";
        b.appInfo.fontTable = b.AddRawRecord(0, authoring::FontTableRecord({{}, mono, hostile}));
        b.appInfo.titleImage = jpeg;

        authoring::Markup m;
        m.Add(Paragraph().Center().Font(2).Text("Title <b>"));
        m.Add(Paragraph().Picture(bmp));
        m.Add(Paragraph().ContinueRow().Picture(jpeg));
        m.Add(Paragraph().Font(1).Text("Phone"));
        m.Add(Paragraph().ContinueRow().Column(64).Phone("(555) 010-0199 ext. 2"));
        m.Add(Paragraph().Web("harbourton.example"));
        m.Add(Paragraph().Web("https://secure.example/a?b=1&c=2"));
        m.Add(Paragraph().Web("-refused"));
        m.Add(Paragraph().Email("info@harbourton.example"));
        m.Add(Paragraph().Lookup(note).Text("Tides"));
        m.Add(Paragraph().Lookup(9999).Text("Nowhere"));
        m.Add(Paragraph().JumpRecord(second).Text("Next entry"));
        m.Add(Paragraph().JumpCategory(leaf).Text("All of them"));
        m.Add(Paragraph().Event().Text("Programme"));
        m.Add(Paragraph().Right().Color(0x10, 0x20, 0x30).Text("Right"));
        b.SetEntryBody(entry, m.Count(), m.Bytes());
        database = dir.path() / "HL_Export.PDB";
        EXPECT_TRUE(b.Build().WriteTo(database.string()));
    }
};

TEST(ExportTest, PagesShowTheGuideEscapedWithLinksAsTheViewerOpensThem) {
    Fixture f;
    const fs::path site = f.dir.path() / "site";
    const Exported run = Export(f.database, site);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(Names(f.dir.path()), (std::set<std::string>{"HL_Export.PDB", "site"}))
        << "no work folder is left";

    const auto page = [&](const std::string& name) { return Read(site / name); };
    const std::string e = "e" + std::to_string(f.entry) + ".html";
    const std::string entry = page(e);

    // Escaping: titles in <title>, crumbs, headings and the bar; the face in CSS.
    EXPECT_NE(entry.find("<title>&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;</title>"),
              std::string::npos);
    EXPECT_NE(entry.find(">&lt;script&gt;&amp;&quot;Guide</a>"), std::string::npos);
    EXPECT_NE(entry.find("<span class=\"f2\">Title &lt;b&gt;</span>"), std::string::npos) << entry;
    EXPECT_NE(page("style.css").find(".f2{font-family:\"Evil\\22 Face\\3c \\2f style\\3e \",sans-serif;"),
              std::string::npos)
        << page("style.css");
    for (const auto& file : fs::directory_iterator(site)) {
        if (file.path().extension() != ".html")
            continue;
        const std::string text = Read(file.path());
        std::size_t scripts = 0;
        for (std::size_t at = text.find("<script"); at != std::string::npos;
             at = text.find("<script", at + 1))
            ++scripts;
        EXPECT_EQ(scripts, file.path().filename() == "search.html" ? 2u : 0u) << file.path();
    }

    // Links: outward ones carry the address the viewer opens, refused and
    // dead ones are text, record links name their pages.
    using Glyph::LinkHandler;
    using Glyph::OutwardLink;
    const std::string secure =
        LinkHandler::OpenedAddress(OutwardLink::Web, u"https://secure.example/a?b=1&c=2");
    for (const std::string& expected : {
             std::string("<a href=\"tel:(555)%20010-0199%20.%202\">"),
             std::string("<a href=\"http://harbourton.example\">"),
             "<a href=\"" + Escaped(secure) + "\">",
             std::string("<a href=\"mailto:info@harbourton.example\">"),
             "<a href=\"n" + std::to_string(f.note) +
                 ".html\"><span class=\"f0 u\" style=\"color:#0000ff\">Tides",
             "<a href=\"e" + std::to_string(f.second) + ".html\">",
             "<a href=\"c" + std::to_string(f.leaf) +
                 ".html\"><span class=\"f0 u\" style=\"color:#0000ff\">All",
             std::string(
                 "<div class=\"fl\"><span class=\"f0 u\" style=\"color:#0000ff\">-refused</span></div>"),
             std::string(
                 "<div class=\"fl\"><span class=\"f0 u\" style=\"color:#0000ff\">Nowhere</span></div>"),
             std::string(
                 "<div class=\"fl\"><span class=\"f0 u\" style=\"color:#0000ff\">Programme</span></div>"),
             std::string(
                 "<div class=\"fl a2\"><span class=\"f0\" style=\"color:#102030\">Right</span></div>"),
             std::string(
                 "<div class=\"cols\" style=\"grid-template-columns:calc(64*var(--u)) minmax(0,1fr)\">"),
         })
        EXPECT_NE(entry.find(expected), std::string::npos) << expected << "\n" << entry;

    // Pictures at their natural size: BMP as PNG, JPEG as its own bytes.
    const std::string png = "img/" + std::to_string(f.bmp) + ".png";
    const std::string jpg = "img/" + std::to_string(f.jpeg) + ".jpg";
    EXPECT_NE(entry.find("<img src=\"" + png + "\" width=\"20\" height=\"10\" alt=\"\"><img src=\"" + jpg +
                         "\" width=\"30\" height=\"12\" alt=\"\">"),
              std::string::npos)
        << entry;
    const auto decoded = plat::ReadPng(site / png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Width(), 20);
    EXPECT_EQ(decoded->Color(5, 5), 0x0000FFu);
    EXPECT_EQ(page(jpg), std::string(f.jpegBytes.begin(), f.jpegBytes.end()));

    // Crumbs, lists, the pager, Home, the Index and the footnote page.
    const std::string leafPage = "c" + std::to_string(f.leaf) + ".html";
    EXPECT_NE(entry.find("<li><a href=\"c" + std::to_string(f.top) + ".html\">Sights</a></li><li><a href=\"" +
                         leafPage + "\">&lt;script&gt;&amp;&quot;</a></li><li aria-current=\"page\">"),
              std::string::npos);
    EXPECT_NE(
        entry.find("<a rel=\"next\" href=\"e" + std::to_string(f.second) + ".html\">Second &#8250;</a>"),
        std::string::npos);
    EXPECT_NE(
        page(leafPage).find("<li><a href=\"" + e + "\">&lt;script&gt;alert(1)&lt;/script&gt;&amp;&quot;</a>"),
        std::string::npos);
    const std::string home = page("index.html");
    EXPECT_NE(home.find("<img class=\"title\" src=\"" + jpg + "\" width=\"30\" height=\"12\""),
              std::string::npos);
    EXPECT_NE(home.find("<p class=\"subtitle\">Second &amp; line</p>"), std::string::npos);
    EXPECT_NE(home.find("<p class=\"about\">One\nTwo\xEF\xBF\xBD</p>"), std::string::npos) << home;
    EXPECT_NE(home.find("<li><a href=\"c" + std::to_string(f.top) + ".html\">Sights</a></li>"),
              std::string::npos);
    EXPECT_NE(page("categories.html").find("<li><a href=\"" + leafPage + "\">"), std::string::npos);
    const std::string note = page("n" + std::to_string(f.note) + ".html");
    EXPECT_NE(note.find("<title>Tides</title>"), std::string::npos);
    EXPECT_NE(note.find("Two a day &amp; &lt;b&gt;"), std::string::npos) << note;
    EXPECT_NE(page("search-index.js").find("\"t\":\"<script>alert(1)</script>&\\\"\""), std::string::npos);
    EXPECT_FALSE(fs::exists(site / "n9999.html"));
}

TEST(ExportTest, AnExistingFolderIsReplacedOnlyWithForceAndOnlyWhenAnExportWroteIt) {
    Fixture f;
    const fs::path site = f.dir.path() / "site";
    fs::create_directory(site);
    Exported run = Export(f.database, site);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.log.find("already exists; --force replaces it"), std::string::npos) << run.log;
    EXPECT_TRUE(fs::is_empty(site));

    // An empty folder may be replaced; an export then marks its own.
    ASSERT_EQ(Export(f.database, site, true).exitCode, 0);
    EXPECT_TRUE(fs::exists(site / tools::SiteWriter::kManifest));
    std::ofstream(site / "stale.html") << "old";
    run = Export(f.database, site, true);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_FALSE(fs::exists(site / "stale.html"));
    EXPECT_TRUE(fs::exists(site / "index.html"));

    const fs::path foreign = f.dir.path() / "photos";
    fs::create_directory(foreign);
    std::ofstream(foreign / "holiday.jpg") << "mine";
    run = Export(f.database, foreign, true);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.log.find("holds files that no export wrote"), std::string::npos) << run.log;
    EXPECT_EQ(Read(foreign / "holiday.jpg"), "mine");

    std::ofstream(f.dir.path() / "file") << "x";
    EXPECT_EQ(Export(f.database, f.dir.path() / "file", true).exitCode, 1);
    EXPECT_EQ(Export(f.database, f.dir.path() / "missing" / "site").exitCode, 1);
    EXPECT_EQ(Names(f.dir.path()), (std::set<std::string>{"HL_Export.PDB", "site", "photos", "file"}));
}

void PutU16(authoring::Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = std::uint8_t(value >> 8);
    bytes.at(at + 1) = std::uint8_t(value);
}

TEST(ExportTest, HostileDatabasesGiveAClearErrorOrAsMuchSiteAsTheyHold) {
    testing_support::TempDir dir;
    const fs::path garbage = dir.Write("HL_Garbage.PDB", std::string(100, 'x'));
    Exported run = Export(garbage, dir.path() / "a");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.log.find("does not open as a database"), std::string::npos) << run.log;
    EXPECT_EQ(Export(dir.path() / "HL_None.PDB", dir.path() / "b").exitCode, 1);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"HL_Garbage.PDB"}));

    authoring::ContentBuilder b("HL_Damaged");
    const std::uint16_t first = b.AddCategory(kNone, "First");
    const std::uint16_t second = b.AddCategory(kNone, "Second");
    const std::uint16_t deep = b.AddCategory(kNone, "Deep", Kind::Category);
    const std::uint16_t entry = b.AddEntry(first, "Entry");
    const std::uint16_t cut = b.AddEntry(first, "Cut");
    const std::uint16_t cmyk = b.AddRecord(
        Kind::JpegImage, authoring::EncodeJpeg(authoring::Image(8, 8), authoring::JpegColour::Cmyk));
    const std::uint16_t shortBmp = b.AddRecord(Kind::JpegImage, {'B', 'M', 1, 2, 3});
    b.appInfo.fontTable = b.AddRawRecord(0, {200, 1, 2, 3});
    b.appInfo.titleImage = cmyk;
    authoring::Markup m;
    m.Add(Paragraph().Picture(cmyk));
    m.Add(Paragraph().Picture(shortBmp));
    m.Add(Paragraph().Picture(0xFFFE));
    m.Add(Paragraph().Font(60).Lookup(entry).Text("self"));
    m.Add(Paragraph().JumpCategory(entry).Text("not a category"));
    b.SetEntryBody(entry, m.Count(), m.Bytes());
    b.SetEntryBody(cut, 40000, Paragraph().Text("no end").Bytes());
    authoring::PdbFile file = b.Build();
    auto& records = file.records;
    PutU16(records[second].bytes, 2, first); // the top level loops
    PutU16(records[first].bytes, 0, deep);   // parents loop: deep, first, deep...
    PutU16(records[deep].bytes, 0, first);
    PutU16(records[deep].bytes, 6, deep);   // its own child
    PutU16(records[cut].bytes, 6, 0xFFF0);  // title far outside
    records[cut].bytes.resize(10 + 7);      // the body without its terminator
    PutU16(records[entry].bytes, 2, entry); // the entries of First loop
    const fs::path damaged = dir.path() / "HL_Damaged.PDB";
    ASSERT_TRUE(file.WriteTo(damaged.string()));

    run = Export(damaged, dir.path() / "site");
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(
        run.log.find("picture record " + std::to_string(cmyk) + ": Couldn't read JPEG image from database."),
        std::string::npos)
        << run.log;
    for (std::uint16_t c : {first, second, deep})
        EXPECT_TRUE(fs::exists(dir.path() / "site" / ("c" + std::to_string(c) + ".html")));
    for (std::uint16_t e : {entry, cut})
        EXPECT_TRUE(fs::exists(dir.path() / "site" / ("e" + std::to_string(e) + ".html")));
    const std::string page = Read(dir.path() / "site" / ("e" + std::to_string(entry) + ".html"));
    EXPECT_NE(page.find("<a href=\"e" + std::to_string(entry) + ".html\">"), std::string::npos) << page;
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("not a category</span></div>"), std::string::npos);
}

TEST(ExportTest, LargeDatabasesShowAProgressBarOnTheLog) {
    testing_support::TempDir dir;
    authoring::SyntheticOptions options;
    options.entries = 400;
    options.entryBytes = 120;
    const fs::path large = dir.path() / "HL_Large.PDB";
    ASSERT_TRUE(authoring::SyntheticDatabase(options).WriteTo(large.string()));
    Exported run = Export(large, dir.path() / "large");
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("\rexport [##############################] 100% "), std::string::npos) << run.log;
    const auto manifest = nlohmann::json::parse(Read(dir.path() / "large" / tools::SiteWriter::kManifest));
    EXPECT_EQ(manifest["entries"], 400);

    Fixture f;
    run = Export(f.database, f.dir.path() / "small");
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.log.find("export ["), std::string::npos) << run.log;
}

// Every page of the sample guide's site in a real browser: each link
// names a file of the site (or an address the viewer opens), every
// picture loads at its natural size, the search finds entries, and neither
// the console nor the network log reports anything.
TEST(ExportBrowserTest, EveryLinkResolvesEveryPictureLoadsAndNothingComplains) {
    const auto chromium = testing_support::HeadlessBrowser::Find();
    if (!chromium)
        GTEST_SKIP() << "chromium is not installed";
    testing_support::TempDir dir;
    const fs::path guide = dir.path() / "HL_Harbourton.PDB";
    ASSERT_TRUE(authoring::SampleGuide::WriteTo(guide.string()));
    const fs::path site = dir.path() / "site";
    const Exported run = Export(guide, site);
    ASSERT_EQ(run.exitCode, 0) << run.log;

    testing_support::HeadlessBrowser browser;
    fs::create_directory(dir.path() / "profile");
    std::string failure;
    ASSERT_TRUE(browser.Start(*chromium, dir.path() / "profile", failure)) << failure;

    const std::string root = "file://" + fs::canonical(site).string() + "/";
    const std::string check = R"js((() => ({
        links: [...document.querySelectorAll("a[href]")].map(a => a.href),
        images: [...document.images].map(i => ({src: i.src, loaded: i.complete && i.naturalWidth > 0,
                                                natural: i.naturalWidth, width: Number(i.getAttribute("width"))})),
        styled: getComputedStyle(document.body).backgroundColor,
        results: document.querySelectorAll("#results li").length
    }))())js";

    std::set<std::string> seen = {"index.html", "search.html?q=harbour"};
    std::deque<std::string> queue(seen.begin(), seen.end());
    std::size_t pictures = 0;
    while (!queue.empty()) {
        const std::string name = queue.front();
        queue.pop_front();
        ASSERT_TRUE(browser.Load(root + name)) << name;
        const auto found = browser.Evaluate(check);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ((*found)["styled"], "rgb(238, 241, 244)") << name << ": the style sheet applies";
        if (name.starts_with("search.html?")) {
            EXPECT_GT((*found)["results"].get<int>(), 0) << "the search finds entries";
        }
        for (const auto& image : (*found)["images"]) {
            ++pictures;
            EXPECT_TRUE(image["loaded"].get<bool>()) << name << ": " << image["src"];
            EXPECT_EQ(image["natural"], image["width"]) << name << ": " << image["src"];
        }
        for (const auto& link : (*found)["links"]) {
            std::string href = link.get<std::string>();
            if (href.starts_with("tel:") || href.starts_with("http://") || href.starts_with("mailto:"))
                continue;
            ASSERT_TRUE(href.starts_with(root)) << name << " links outside the site: " << href;
            href = href.substr(root.size());
            const std::string file = href.substr(0, href.find_first_of("?#"));
            EXPECT_TRUE(fs::is_regular_file(site / file)) << name << " links to a missing " << href;
            if (file.ends_with(".html") && seen.insert(href).second)
                queue.push_back(href);
        }
    }
    EXPECT_TRUE(browser.problems().empty()) << [&] {
        std::string all;
        for (const std::string& p : browser.problems())
            all += p + "\n";
        return all;
    }();
    EXPECT_GT(pictures, 0u);
    // Every page of the site is reachable from Home.
    for (const auto& file : fs::directory_iterator(site)) {
        if (file.path().extension() == ".html") {
            EXPECT_TRUE(seen.count(file.path().filename().string()))
                << file.path().filename() << " is unreachable";
        }
    }
}

} // namespace
