#include "tools/SiteWriter.h"

#include "content/CharacterCache.h"
#include "content/ContentModel.h"
#include "content/FontTable.h"
#include "content/GlyphCharacter.h"
#include "content/GlyphImage.h"
#include "content/GlyphWrappableBox.h"
#include "content/LinkHandler.h"
#include "content/PhoneInfo.h"
#include "content/Picture.h"
#include "content/Report.h"
#include "platform/gfx/LogFont.h"
#include "platform/gfx/Png.h"
#include "platform/gfx/ScaleForScreen.h"
#include "platform/gfx/Screen.h"
#include "platform/kernel/Unicode.h"
#include "store/PdbFile.h"
#include "tools/PicturePng.h"
#include "tools/SiteAssets.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

namespace tools {

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::uint32_t kParentField = 0;
constexpr std::uint32_t kFirstChildField = 6;
// The screens offer three category levels.
constexpr std::size_t kLevels = 3;
// Characters stay cached between records; a database of many fonts and
// colours would otherwise keep every one it ever made.
constexpr std::size_t kCharacterCacheLimit = 65536;
constexpr char16_t kReplacement = 0xFFFD;

bool IsCategoryKind(std::uint8_t kind) {
    return kind == RecordKind::Category || kind == RecordKind::LeafCategory;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Controls and noncharacters have no place in a page; the viewer draws them
// as boxes at best. Line breaks only occur in the About text.
char32_t Showable(char32_t c) {
    if ((c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0x7F && c <= 0x9F) || (c >= 0xD800 && c <= 0xDFFF) ||
        c == 0xFFFE || c == 0xFFFF)
        return kReplacement;
    return c;
}

void AppendEscaped(std::string& out, char32_t c) {
    switch (c) {
    case u'&':
        out += "&amp;";
        break;
    case u'<':
        out += "&lt;";
        break;
    case u'>':
        out += "&gt;";
        break;
    case u'"':
        out += "&quot;";
        break;
    case u'\'':
        out += "&#39;";
        break;
    default:
        AppendUtf8(out, Showable(c));
    }
}

// Text for an element or an attribute value, escaped.
std::string Html(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendEscaped(out, c);
    }
    return out;
}

std::string Html(std::string_view ascii) {
    std::string out;
    for (char c : ascii)
        AppendEscaped(out, char32_t(static_cast<unsigned char>(c)));
    return out;
}

// An address as an href: what a URL may not hold unencoded is percent-
// encoded byte by byte; the rest, '%' included, stays as the viewer hands it
// on.
std::string Href(std::string_view address) {
    static constexpr std::string_view kUnsafe = "\"<>\\^`{|}";
    std::string out;
    for (unsigned char b : address) {
        if (b <= 0x20 || b >= 0x7F || kUnsafe.find(char(b)) != std::string_view::npos) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0x0F];
        } else {
            out += char(b);
        }
    }
    return Html(out);
}

// A pixel size of the 96-dpi layout in the site's unit.
std::string Units(int pixels) {
    return "calc(" + std::to_string(pixels) + "*var(--u))";
}

std::string ColorCss(plat::COLORREF color) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::uint8_t rgb[3] = {std::uint8_t(color & 0xFF), std::uint8_t((color >> 8) & 0xFF),
                                 std::uint8_t((color >> 16) & 0xFF)};
    std::string out = "#";
    for (std::uint8_t v : rgb) {
        out += kHex[v >> 4];
        out += kHex[v & 0x0F];
    }
    return out;
}

// A face name as a CSS string: only letters, digits and spaces as they are.
std::string CssString(std::u16string_view face) {
    std::string out = "\"";
    for (char16_t c : face) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ') {
            out += char(c);
        } else {
            char hex[12];
            std::snprintf(hex, sizeof hex, "\\%x ", unsigned(c));
            out += hex;
        }
    }
    return out + "\"";
}

bool Contains(std::u16string_view text, std::u16string_view part) {
    return text.find(part) != std::u16string_view::npos;
}

// The generic family a face falls back to: from the entry's family bits,
// else from its name.
const char* GenericFamily(const plat::LOGFONTW& font, std::u16string_view face) {
    switch (font.lfPitchAndFamily & 0xF0) {
    case 0x10:
        return "serif";
    case 0x20:
        return "sans-serif";
    case 0x30:
        return "monospace";
    case 0x40:
        return "cursive";
    default:
        break;
    }
    if (Contains(face, u"Courier") || Contains(face, u"Mono") || Contains(face, u"Console"))
        return "monospace";
    if ((Contains(face, u"Times") || Contains(face, u"Serif") || Contains(face, u"Georgia")) &&
        !Contains(face, u"Sans"))
        return "serif";
    return "sans-serif";
}

// The em size in pixels of a font table height: a negative height is the
// character height, a positive one the cell height, which common faces
// make about 1.2 em; 0 is the platform's default of 16.
double EmPixels(int height) {
    if (height == 0)
        return 16;
    const double em = height < 0 ? -double(height) : double(height) / 1.2;
    return std::clamp(em, 1.0, 400.0);
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

// The glyph text of a link, for a footnote page's heading.
std::u16string LinkText(const Glyph::Link& link) {
    std::u16string text;
    for (const Glyph::Glyph* g : link.glyphs)
        if (auto* c = dynamic_cast<const Glyph::Character*>(g))
            text += c->ch;
    const std::size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(u' ') - first + 1);
}

// The tool shows content; nothing in it navigates.
class NoNavigation : public Glyph::LinkHandler {
public:
    void ShowFootnote(std::uint32_t) override {}
    void JumpToRecord(std::uint32_t) override {}
    void JumpToCategory(std::uint32_t) override {}
};

} // namespace

struct SiteWriter::Engine {
    NoNavigation handler;
    std::unique_ptr<ContentModel> model;
};

SiteWriter::SiteWriter(const CPdbFile& d, std::filesystem::path f)
    : db(d), folder(std::move(f)), engine(std::make_unique<Engine>()) {}

SiteWriter::~SiteWriter() = default;

bool SiteWriter::Write() {
    // Every size of the format is written for a 96-dpi screen: columns and
    // pictures keep their own sizes there, which are the site's CSS pixels.
    const char* previousScreen = std::getenv("QUILLORA_SCREEN");
    const std::optional<std::string> savedScreen =
        previousScreen ? std::optional<std::string>(previousScreen) : std::nullopt;
    setenv("QUILLORA_SCREEN", "240x320@96", 1);
    plat::ReloadScreenProfile();
    ForgetScreenDpi();

    FontTable& fonts = FontTable::Get();
    const CAppInfo* info = db.GetAppInfo();
    std::uint32_t tableSize = 0;
    const std::uint8_t* table =
        info && info->GetFontTable() != 0 ? db.GetRecord(info->GetFontTable(), nullptr, &tableSize) : nullptr;
    if (table)
        fonts.SetFontRecord(table, tableSize);
    else
        fonts.UseBuiltInTable();

    content::SetFailureReporter([this](const content::FailureReport& report) {
        std::string text = plat::Utf16ToUtf8(report.text);
        std::replace(text.begin(), text.end(), '\n', ' ');
        if (report.kind == content::Failure::SystemCall)
            text += " failed (" + std::to_string(report.code) + ")";
        if (decoding == kNone)
            warnings.push_back(text);
        else if (warned.insert(decoding).second)
            warnings.push_back("picture record " + std::to_string(decoding) + ": " + text);
    });

    ContentModel::Sources sources;
    sources.records = [this](std::uint32_t i, std::uint8_t* kind, std::uint32_t* size) {
        return db.GetRecord(i, kind, size);
    };
    sources.fonts = &fonts;
    sources.characters = &CharacterCache::Get();
    sources.handler = &engine->handler;
    sources.decode = [this](const std::uint8_t* bytes, std::size_t size, Picture& out) {
        auto found = pictureRecords.find(bytes);
        decoding = found != pictureRecords.end() ? found->second : kNone;
        const bool decoded = out.Decode(bytes, size);
        decoding = kNone;
        return decoded;
    };
    engine->model = std::make_unique<ContentModel>(sources);

    const char16_t* name = db.GetName();
    const std::u16string line1 = info ? info->GetTitleLine1() : u"";
    guideName = Html(!line1.empty() ? line1 : std::u16string(name ? name : u""));
    if (guideName.empty())
        guideName = "Home";

    ScanRecords();
    std::error_code ec;
    std::filesystem::create_directory(folder / "img", ec);
    if (ec)
        error = "Cannot make " + (folder / "img").string() + ": " + ec.message();
    // Home and the Index may name plain-text records, whose pages come last.
    const bool written = error.empty() && WriteCategoryPages() && WriteEntryPages() && WriteHome() &&
                         WriteIndexPage() && WriteNotePages() && WriteSearch() && WriteStyle() &&
                         WriteManifest();

    engine->model.reset();
    CharacterCache::Get().Clear();
    fonts.DeleteFonts();
    fonts.UseBuiltInTable(); // the record belongs to the database's mapping
    content::SetFailureReporter(nullptr);
    if (savedScreen)
        setenv("QUILLORA_SCREEN", savedScreen->c_str(), 1);
    else
        unsetenv("QUILLORA_SCREEN");
    plat::ReloadScreenProfile();
    ForgetScreenDpi();
    return written;
}

void SiteWriter::ScanRecords() {
    const std::uint32_t count = db.GetRecordCount();
    kinds.assign(count, 0);
    pagesKnown = 1; // Home
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t kind = 0;
        const std::uint8_t* record = db.GetRecord(i, &kind);
        if (!record)
            continue;
        kinds[i] = kind;
        if (kind == RecordKind::JpegImage)
            pictureRecords.emplace(record, i);
        if (IsCategoryKind(kind) || kind == RecordKind::Entry)
            ++pagesKnown;
    }
    // Damaged files may share or loop their chains: all lists together
    // name no more records than this.
    listBudget = std::size_t(count) * 4 + 64;
}

std::string SiteWriter::CategoryHref(std::uint32_t record) const {
    return record < kinds.size() && IsCategoryKind(kinds[record]) ? "c" + std::to_string(record) + ".html"
                                                                  : "";
}

std::string SiteWriter::EntryHref(std::uint32_t record) const {
    return record < kinds.size() && kinds[record] == RecordKind::Entry
               ? "e" + std::to_string(record) + ".html"
               : "";
}

// A plain-text record gets a page of its own once something links to it;
// an entry is shown on its own page.
std::string SiteWriter::NoteHref(std::uint32_t record) {
    if (record >= kinds.size())
        return {};
    if (kinds[record] == RecordKind::Entry)
        return EntryHref(record);
    if (kinds[record] != RecordKind::PlainText)
        return {};
    if (notes.insert(record).second) {
        pendingNotes.push_back(record);
        ++pagesKnown;
    }
    return "n" + std::to_string(record) + ".html";
}

std::string SiteWriter::ListHref(std::uint32_t record) {
    if (record >= kinds.size())
        return {};
    if (IsCategoryKind(kinds[record]))
        return CategoryHref(record);
    return NoteHref(record);
}

std::string SiteWriter::LinkHref(const Glyph::Link* link) {
    using Glyph::LinkHandler;
    using Glyph::OutwardLink;
    if (!link)
        return {};
    if (auto* l = dynamic_cast<const Glyph::PhoneLink*>(link))
        return Href(LinkHandler::OpenedAddress(OutwardLink::Phone, PhoneInfo(l->number, l->title).number));
    if (auto* l = dynamic_cast<const Glyph::URLLink*>(link))
        return Href(LinkHandler::OpenedAddress(OutwardLink::Web, l->address));
    if (auto* l = dynamic_cast<const Glyph::EmailLink*>(link))
        return Href(LinkHandler::OpenedAddress(OutwardLink::Email, l->address));
    if (auto* l = dynamic_cast<const Glyph::LookupLink*>(link)) {
        const std::string href = NoteHref(l->record);
        if (!href.empty() && kinds[l->record] == RecordKind::PlainText && !noteLabels.count(l->record))
            noteLabels.emplace(l->record, Html(LinkText(*l)));
        return href;
    }
    if (auto* l = dynamic_cast<const Glyph::JumpRecordLink*>(link))
        return NoteHref(l->record);
    if (auto* l = dynamic_cast<const Glyph::JumpCategoryLink*>(link))
        return CategoryHref(l->record);
    return {}; // an event link does nothing
}

std::string SiteWriter::Title(std::uint32_t record) const {
    const std::u16string title = db.GetRecordTitle(record);
    return title.empty() ? "Record " + std::to_string(record) : Html(title);
}

// The category and up to two of its ancestors, topmost first.
std::vector<std::uint32_t> SiteWriter::CategoryPath(std::uint32_t category) const {
    std::vector<std::uint32_t> path;
    if (category >= kinds.size() || !IsCategoryKind(kinds[category]))
        return path;
    path.push_back(category);
    std::uint32_t r = category;
    while (path.size() < kLevels) {
        std::uint16_t parent = 0;
        if (!db.ReadRecordU16(r, kParentField, &parent) || parent >= kinds.size() ||
            !IsCategoryKind(kinds[parent]) || std::find(path.begin(), path.end(), parent) != path.end())
            break;
        path.insert(path.begin(), parent);
        r = parent;
    }
    return path;
}

std::string SiteWriter::Crumbs(const std::vector<std::uint32_t>& categories,
                               const std::string& current) const {
    std::string out =
        "<nav class=\"crumbs\" aria-label=\"Where you are\"><ol><li><a href=\"index.html\">Home</a></li>";
    for (std::uint32_t c : categories)
        out += "<li><a href=\"" + CategoryHref(c) + "\">" + Title(c) + "</a></li>";
    return out + "<li aria-current=\"page\">" + current + "</li></ol></nav>\n";
}

std::string SiteWriter::ListItems(const std::vector<std::uint32_t>& records) {
    std::string out;
    for (std::uint32_t r : records) {
        const std::string href = ListHref(r);
        if (href.empty())
            out += "<li><span>" + Title(r) + "</span></li>\n";
        else
            out += "<li><a href=\"" + href + "\">" + Title(r) + "</a></li>\n";
    }
    return out;
}

std::string SiteWriter::Page(const std::string& title, const std::string& crumbs, const std::string& main,
                             bool script) const {
    const char* policy = script ? "default-src 'none'; script-src 'self'; img-src 'self'; style-src 'self'"
                                : "default-src 'none'; img-src 'self'; style-src 'self' 'unsafe-inline'";
    std::string out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<meta http-equiv=\"Content-Security-Policy\" content=\"";
    out += policy;
    out +=
        "\">\n<title>" + title + "</title>\n<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n";
    out +=
        "<header class=\"bar\"><a class=\"home\" href=\"index.html\">" + guideName +
        "</a><nav><a href=\"categories.html\">Index</a><a href=\"search.html\">Search</a></nav></header>\n";
    out += crumbs;
    out += "<main>\n" + main + "</main>\n</body>\n</html>\n";
    return out;
}

bool SiteWriter::WriteCategoryPages() {
    for (std::uint32_t c = 0; c < kinds.size(); ++c) {
        if (!IsCategoryKind(kinds[c]))
            continue;
        std::vector<std::uint32_t> children;
        std::uint16_t first = 0;
        // First child 0 names none: record 0 is the first top-level category.
        if (db.ReadRecordU16(c, kFirstChildField, &first) && first != 0 && first != kNoRecord16)
            db.GetChain(first, children);
        const bool cut = children.size() > listBudget;
        if (cut)
            children.resize(listBudget);
        listBudget -= children.size();

        std::vector<std::uint32_t> entries;
        for (std::uint32_t r : children)
            if (kinds[r] == RecordKind::Entry)
                entries.push_back(r);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EntryPlace place;
            place.category = c;
            place.previous = i > 0 ? entries[i - 1] : kNone;
            place.next = i + 1 < entries.size() ? entries[i + 1] : kNone;
            places.emplace(entries[i], place);
        }

        const std::string title = Title(c);
        std::vector<std::uint32_t> path = CategoryPath(c);
        path.pop_back();
        std::string main = "<h1>" + title + "</h1>\n";
        if (children.empty())
            main += "<p class=\"empty\">Nothing is listed here.</p>\n";
        else
            main += "<ul class=\"list\">\n" + ListItems(children) + "</ul>\n";
        if (cut)
            main +=
                "<p class=\"empty\">The list ends here: the database links more records than it holds.</p>\n";
        if (!WriteFile("c" + std::to_string(c) + ".html", Page(title, Crumbs(path, title), main)))
            return false;
        ++counts.categories;
        PageDone();
    }
    return true;
}

bool SiteWriter::WriteEntryPages() {
    nlohmann::json index = nlohmann::json::array();
    for (std::uint32_t e = 0; e < kinds.size(); ++e) {
        if (kinds[e] != RecordKind::Entry)
            continue;
        std::string body, text;
        if (!BuildContent(e, body, &text))
            return false;
        const std::string title = Title(e);
        EntryPlace place;
        if (auto found = places.find(e); found != places.end())
            place = found->second;
        std::uint16_t parent = 0;
        const std::uint32_t category =
            db.ReadRecordU16(e, kParentField, &parent) && !CategoryHref(parent).empty()
                ? std::uint32_t(parent)
                : place.category;
        std::string main = "<article class=\"content sheet\">\n" + body + "</article>\n";
        if (place.previous != kNone || place.next != kNone) {
            main += "<nav class=\"pager\" aria-label=\"More in this category\">";
            if (place.previous != kNone)
                main += "<a rel=\"prev\" href=\"" + EntryHref(place.previous) + "\">&#8249; " +
                        Title(place.previous) + "</a>";
            if (place.next != kNone)
                main += "<a rel=\"next\" href=\"" + EntryHref(place.next) + "\">" + Title(place.next) +
                        " &#8250;</a>";
            main += "</nav>\n";
        }
        if (!WriteFile("e" + std::to_string(e) + ".html",
                       Page(title, Crumbs(CategoryPath(category), title), main)))
            return false;
        index.push_back({{"r", e}, {"t", plat::Utf16ToUtf8(db.GetRecordTitle(e))}, {"x", text}});
        ++counts.entries;
        PageDone();
    }
    searchIndex = index.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return true;
}

bool SiteWriter::WriteNotePages() {
    // A note may link further notes: the queue grows while it is worked,
    // once per record at most.
    for (std::size_t i = 0; i < pendingNotes.size(); ++i) {
        const std::uint32_t n = pendingNotes[i];
        std::string body;
        if (!BuildContent(n, body, nullptr))
            return false;
        auto label = noteLabels.find(n);
        const std::string title =
            label != noteLabels.end() && !label->second.empty() ? label->second : "Note";
        const std::string main = "<article class=\"content sheet note\">\n" + body + "</article>\n";
        if (!WriteFile("n" + std::to_string(n) + ".html", Page(title, Crumbs({}, title), main)))
            return false;
        ++counts.notes;
        PageDone();
    }
    return true;
}

bool SiteWriter::WriteHome() {
    const CAppInfo* info = db.GetAppInfo();
    std::string main = "<div class=\"cover\">\n";
    const std::uint16_t titleImage = info ? info->GetTitleImage() : 0;
    if (titleImage != 0 && titleImage < kinds.size() && kinds[titleImage] == RecordKind::JpegImage) {
        std::uint32_t size = 0;
        const std::uint8_t* bytes = db.GetRecord(titleImage, nullptr, &size);
        Picture picture;
        decoding = titleImage;
        const bool decoded = bytes && picture.Decode(bytes, size) && !picture.Empty();
        decoding = kNone;
        if (decoded) {
            const PictureFile& file = RecordPicture(titleImage, nullptr, &picture);
            if (!file.name.empty())
                main += "<img class=\"title\" src=\"" + file.name + "\" width=\"" +
                        std::to_string(file.width) + "\" height=\"" + std::to_string(file.height) +
                        "\" alt=\"\">\n";
        }
    }
    const std::u16string line1 = info ? info->GetTitleLine1() : u"";
    const std::u16string line2 = info ? info->GetTitleLine2() : u"";
    main += "<h1>" + (line1.empty() ? guideName : Html(line1)) + "</h1>\n";
    if (!line2.empty())
        main += "<p class=\"subtitle\">" + Html(line2) + "</p>\n";
    main +=
        "</div>\n<form class=\"find\" action=\"search.html\" method=\"get\" role=\"search\">"
        "<input type=\"search\" name=\"q\" placeholder=\"Search the guide\" aria-label=\"Search the guide\">"
        "<button>Search</button></form>\n";
    std::vector<std::uint32_t> subjects;
    if (!kinds.empty())
        db.GetChain(0, subjects);
    main += "<h2>Subjects</h2>\n<ul class=\"list\">\n" + ListItems(subjects) + "</ul>\n";
    main += "<p class=\"more\"><a href=\"categories.html\">Index of categories</a></p>\n";
    const std::u16string about = info ? info->GetAboutText() : u"";
    if (!about.empty())
        main += "<p class=\"about\">" + Html(about) + "</p>\n";
    if (!WriteFile("index.html", Page(guideName, "", main)))
        return false;
    PageDone();
    return true;
}

bool SiteWriter::WriteIndexPage() {
    std::vector<std::uint32_t> list;
    db.GetIndexList(list);
    std::string main = "<h1>Index</h1>\n";
    main += list.empty() ? "<p class=\"empty\">Nothing is listed here.</p>\n"
                         : "<ul class=\"list\">\n" + ListItems(list) + "</ul>\n";
    return WriteFile("categories.html", Page("Index", Crumbs({}, "Index"), main));
}

bool SiteWriter::WriteSearch() {
    const std::string main =
        "<h1>Search</h1>\n"
        "<form class=\"find\" action=\"search.html\" method=\"get\" role=\"search\">"
        "<input id=\"q\" type=\"search\" name=\"q\" placeholder=\"Search the guide\" "
        "aria-label=\"Search the guide\"><button>Search</button></form>\n"
        "<p id=\"status\" class=\"empty\">Search needs scripts; the <a "
        "href=\"categories.html\">Index</a> lists every category.</p>\n"
        "<ul id=\"results\" class=\"list\"></ul>\n"
        "<script src=\"search-index.js\"></script>\n<script src=\"search.js\"></script>\n";
    return WriteFile("search-index.js", "window.quilloraSearch = " + searchIndex + ";\n") &&
           WriteFile("search.js", kSearchScript) &&
           WriteFile("search.html", Page("Search", Crumbs({}, "Search"), main, true));
}

// The fonts of the table in use as classes f0, f1...; font 0 reads at the
// browser's size and every other size, columns included, keeps its
// proportion to it.
bool SiteWriter::WriteStyle() {
    const FontTable& fonts = FontTable::Get();
    std::string css = kSiteStyle;
    const double base = EmPixels(fonts.Count() > 0 ? fonts.Entry(0).lfHeight : 0);
    css += "\n:root{--u:calc(1rem/" + Number(base) + ")}\n";
    for (int n = 0; n < fonts.Count(); ++n) {
        const plat::LOGFONTW font = fonts.Entry(n);
        const std::u16string face = plat::FaceName(font);
        css += ".f" + std::to_string(n) + "{font-family:";
        if (!face.empty())
            css += CssString(face) + ",";
        css += GenericFamily(font, face);
        css += ";font-size:calc(" + Number(EmPixels(font.lfHeight)) + "*var(--u))";
        const int weight = font.lfWeight == 0 ? 400 : std::clamp(int(font.lfWeight), 1, 1000);
        css += ";font-weight:" + std::to_string(weight);
        if (font.lfItalic)
            css += ";font-style:italic";
        if (font.lfUnderline || font.lfStrikeOut)
            css += std::string(";text-decoration:") + (font.lfUnderline ? "underline " : "") +
                   (font.lfStrikeOut ? "line-through" : "");
        css += "}\n";
    }
    return WriteFile("style.css", css);
}

bool SiteWriter::WriteManifest() {
    const nlohmann::json manifest = {
        {"written by", "quillora-tool export"},
        {"database", plat::Utf16ToUtf8(db.GetName() ? db.GetName() : u"")},
        {"records", db.GetRecordCount()},
        {"categories", counts.categories},
        {"entries", counts.entries},
        {"notes", counts.notes},
        {"pictures", counts.pictures},
    };
    return WriteFile(kManifest,
                     manifest.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

bool SiteWriter::BuildContent(std::uint32_t record, std::string& html, std::string* text) {
    std::uint8_t kind = 0;
    std::uint32_t size = 0;
    const std::uint8_t* bytes = db.GetRecord(record, &kind, &size);
    ContentModel& model = *engine->model;
    model.Build(kind, bytes, size);
    html = ContentHtml(model, text);
    model.Clear();
    if (CharacterCache::Get().Size() > kCharacterCacheLimit)
        CharacterCache::Get().Clear();
    return error.empty();
}

std::string SiteWriter::ContentHtml(ContentModel& model, std::string* text) {
    std::string out;
    const Glyph::TBBox* root = model.Root();
    if (!root)
        return out;
    for (const Glyph::Glyph* child : root->children) {
        // A plain-text record holds its flows directly, an entry rows of flows.
        std::vector<const Glyph::Glyph*> flows;
        if (dynamic_cast<const Glyph::WrappableBox*>(child))
            flows.push_back(child);
        else
            flows.assign(child->children.begin(), child->children.end());
        if (flows.empty())
            continue;
        const int indent = std::max(0, flows[0]->fixedX);
        const std::string padding = indent > 0 ? "padding-left:" + Units(indent) + ";" : "";
        if (flows.size() == 1) {
            out += FlowHtml(model, flows[0], text, padding) + "\n";
        } else {
            // Each column reaches to the next one's fixed position; a flow
            // without one follows the text before it, and the last takes the
            // rest of the row.
            std::string tracks;
            int start = indent;
            bool known = true;
            for (std::size_t i = 0; i + 1 < flows.size(); ++i) {
                const int next = flows[i + 1]->fixedX;
                tracks += next > 0 && known ? Units(std::max(0, next - start)) + " " : std::string("auto ");
                known = next > 0;
                start = next;
            }
            tracks += "minmax(0,1fr)";
            out += "<div class=\"cols\" style=\"" + padding + "grid-template-columns:" + tracks + "\">";
            for (std::size_t i = 0; i < flows.size(); ++i) {
                if (i > 0 && text)
                    *text += ' ';
                out += FlowHtml(model, flows[i], text, "");
            }
            out += "</div>\n";
        }
        if (text)
            *text += '\n';
    }
    return out;
}

std::string SiteWriter::FlowHtml(ContentModel& model, const Glyph::Glyph* flow, std::string* text,
                                 const std::string& style) {
    const auto* box = dynamic_cast<const Glyph::WrappableBox*>(flow);
    const int align = box ? box->align : Glyph::WrappableBox::Left;
    std::string out = align == Glyph::WrappableBox::Center  ? "<div class=\"fl a1\""
                      : align == Glyph::WrappableBox::Right ? "<div class=\"fl a2\""
                                                            : "<div class=\"fl\"";
    if (!style.empty())
        out += " style=\"" + style + "\"";
    out += ">";
    const Glyph::Link* link = nullptr;
    bool anchor = false;
    bool span = false;
    ContentModel::FontKey spanFont;
    plat::COLORREF spanColor = 0;
    auto closeSpan = [&] {
        if (span)
            out += "</span>";
        span = false;
    };
    bool first = true;
    for (const Glyph::Glyph* g : flow->children) {
        if (first || g->link != link) {
            closeSpan();
            if (anchor)
                out += "</a>";
            anchor = false;
            link = g->link;
            const std::string href = LinkHref(link);
            if (!href.empty()) {
                out += "<a href=\"" + href + "\">";
                anchor = true;
            }
            first = false;
        }
        if (auto* c = dynamic_cast<const Glyph::Character*>(g)) {
            const ContentModel::FontKey font = model.FontOf(c->font);
            if (!span || font.number != spanFont.number || font.underline != spanFont.underline ||
                c->color != spanColor) {
                closeSpan();
                out += "<span class=\"f" + std::to_string(font.number) + (font.underline ? " u" : "") + "\"";
                if (c->color != 0)
                    out += " style=\"color:" + ColorCss(c->color) + "\"";
                out += ">";
                span = true;
                spanFont = font;
                spanColor = c->color;
            }
            AppendEscaped(out, c->ch);
            if (text)
                AppendUtf8(*text, Showable(c->ch));
        } else if (auto* image = dynamic_cast<const Glyph::Image*>(g)) {
            closeSpan();
            out += ImageHtml(model, image);
        }
    }
    closeSpan();
    if (anchor)
        out += "</a>";
    return out + "</div>";
}

std::string SiteWriter::ImageHtml(ContentModel& model, const Glyph::Image* image) {
    if (image->width <= 0 || image->height <= 0 || !image->bitmap)
        return {};
    const PictureFile& file = RecordPicture(model.RecordOf(image), image, nullptr);
    if (file.name.empty())
        return {};
    return "<img src=\"" + file.name + "\" width=\"" + std::to_string(file.width) + "\" height=\"" +
           std::to_string(file.height) + "\" alt=\"\">";
}

// Each picture record becomes one file, the first time it is shown: a JPEG
// as its own bytes, anything else as PNG of the decoded pixels.
const SiteWriter::PictureFile& SiteWriter::RecordPicture(std::uint32_t record, const Glyph::Image* image,
                                                         const Picture* picture) {
    if (auto found = pictures.find(record); found != pictures.end())
        return found->second;
    PictureFile file;
    file.width = image ? image->width : picture->Width();
    file.height = image ? image->height : picture->Height();
    const std::span<const std::uint8_t> bytes = db.GetRecordSpan(record);
    const std::string stem = "img/" + std::to_string(record);
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
        if (WriteFile(stem + ".jpg",
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
            file.name = stem + ".jpg";
    } else {
        std::vector<std::uint8_t> png;
        plat::Surface surface;
        const bool encoded = image ? EncodeBitmapPng(image->bitmap, file.width, file.height, png)
                                   : PictureToSurface(*picture, surface) && plat::EncodePng(surface, png);
        if (!encoded)
            warnings.push_back("picture record " + std::to_string(record) + ": could not be made into PNG");
        else if (WriteFile(stem + ".png",
                           std::string_view(reinterpret_cast<const char*>(png.data()), png.size())))
            file.name = stem + ".png";
    }
    if (!file.name.empty())
        ++counts.pictures;
    return pictures.emplace(record, file).first->second;
}

bool SiteWriter::WriteFile(const std::string& name, std::string_view bytes) {
    if (!error.empty())
        return false;
    const std::filesystem::path path = folder / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        error = "Cannot write " + path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void SiteWriter::PageDone() {
    ++pagesDone;
    if (progress)
        progress(pagesDone, std::max(pagesDone, pagesKnown));
}

} // namespace tools
