#include "authoring/SourceWriter.h"

#include "authoring/SourceMarkup.h"
#include "authoring/SourceReader.h"
#include "platform/kernel/Unicode.h"

#include <fstream>
#include <system_error>

namespace authoring {

namespace {

namespace fs = std::filesystem;

std::string FileName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Stem(const std::string& path) {
    return fs::path(FileName(path)).stem().string();
}

std::string VersionText(std::uint16_t v) {
    const std::string minor = std::to_string(v % 100);
    return std::to_string(v / 100) + "." + (minor.size() < 2 ? "0" : "") + minor;
}

std::string TargetValue(const SourceTarget& target) {
    return target.record ? std::to_string(*target.record) : TomlQuote(target.name);
}

void FontTable(std::string& out, const FontEntry& f) {
    const std::string face = plat::Utf16ToUtf8(f.face);
    out += "\n[[font]]\nface = " + TomlQuote(face) + "\nheight = " + std::to_string(f.height) +
           "\nweight = " + std::to_string(f.weight) + "\n";
    auto number = [&](const char* key, std::int64_t value) {
        if (value != 0)
            out += std::string(key) + " = " + std::to_string(value) + "\n";
    };
    auto flag = [&](const char* key, std::uint8_t value) {
        if (value == 1)
            out += std::string(key) + " = true\n";
        else
            number(key, value);
    };
    number("width", f.width);
    number("escapement", f.escapement);
    number("orientation", f.orientation);
    flag("italic", f.italic);
    flag("underline", f.underline);
    flag("strike_out", f.strikeOut);
    number("charset", f.charSet);
    number("out_precision", f.outPrecision);
    number("clip_precision", f.clipPrecision);
    number("quality", f.quality);
    number("pitch_and_family", f.pitchAndFamily);
}

std::string FrontMatter(const std::vector<std::string>& lines) {
    std::string out = "+++\n";
    for (const std::string& line : lines)
        out += line + "\n";
    return out + "+++\n";
}

bool WriteFile(const fs::path& folder, const std::string& rel, std::string_view bytes, std::string& error) {
    const fs::path path = folder / fs::path(rel);
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(bytes.data(), std::streamsize(bytes.size())) || !out.flush()) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

std::string_view AsText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

std::string ManifestText(const Source& source) {
    const SourceManifest& m = source.manifest;
    static const char* const kTypes[] = {"freeware", "shareware", "retail", "demo"};
    std::string out = "# The guide as a whole; docs/authoring.md describes every key.\n";
    out += "name = " + TomlText(m.name) + "\n";
    if (!m.titleLine1.empty() || !m.titleLine2.empty())
        out += "title = [" + TomlText(m.titleLine1) +
               (m.titleLine2.empty() ? "" : ", " + TomlText(m.titleLine2)) + "]\n";
    if (!m.about.empty())
        out += "about = " + TomlText(m.about, true) + "\n";
    if (!m.groupLabel.empty())
        out += "group = " + TomlText(m.groupLabel) + "\n";
    if (m.groupOrder != 0)
        out += "group_order = " + std::to_string(m.groupOrder) + "\n";
    out += "type = " + (m.dbType < 4 ? TomlQuote(kTypes[m.dbType]) : std::to_string(m.dbType)) + "\n";
    out += "version = " + TomlQuote(VersionText(m.dbVersion)) + "\n";
    if (m.formatVersion != 5)
        out += "format = " + std::to_string(m.formatVersion) + "\n";
    if (m.cover)
        out += "cover = " + TargetValue(*m.cover) + "\n";
    if (m.titlePicture)
        out += "title_picture = " + TargetValue(*m.titlePicture) + "\n";
    if (m.fontTable)
        out += "font_table = " + std::to_string(*m.fontTable) + "\n";
    if (m.fontTableRecord)
        out += "font_table_record = " + std::to_string(*m.fontTableRecord) + "\n";

    bool pinned = false;
    for (const SourcePicture& p : source.pictures)
        if (p.record) {
            if (!pinned)
                out += "\n# Record numbers of the pictures.\n[pictures]\n";
            pinned = true;
            out += TomlQuote(p.path) + " = " + std::to_string(*p.record) + "\n";
        }
    if (m.fonts)
        for (const FontEntry& f : *m.fonts)
            FontTable(out, f);
    for (const SourceRaw& r : source.raws) {
        out += "\n[[raw]]\nfile = " + TomlQuote(r.path) + "\nkind = " + std::to_string(r.kind) + "\n";
        if (r.record)
            out += "record = " + std::to_string(*r.record) + "\n";
    }
    return out;
}

bool WriteSource(const Source& source, const std::filesystem::path& folder, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot make " + folder.string() + ": " + ec.message();
        return false;
    }
    if (!WriteFile(folder, kManifestFile, ManifestText(source), error))
        return false;
    const FontCharsets charsets(source);

    for (const SourceCategory& c : source.categories) {
        std::string text = "title = " + TomlText(c.title) + "\n";
        if (c.id != WithoutOrderPrefix(FileName(c.path)))
            text += "id = " + TomlQuote(c.id) + "\n";
        if (c.kind)
            text += std::string("holds = ") + (*c.kind == 1 ? "\"categories\"" : "\"entries\"") + "\n";
        if (c.record)
            text += "record = " + std::to_string(*c.record) + "\n";
        if (!WriteFile(folder, c.path + "/" + kCategoryFile, text, error))
            return false;
    }
    for (const SourceEntry& e : source.entries) {
        std::vector<std::string> front{"title = " + TomlText(e.title)};
        if (e.id != WithoutOrderPrefix(Stem(e.path)))
            front.push_back("id = " + TomlQuote(e.id));
        if (e.record)
            front.push_back("record = " + std::to_string(*e.record));
        if (!WriteFile(folder, e.path, FrontMatter(front) + PrintEntryBody(e.paragraphs, charsets), error))
            return false;
    }
    for (const SourceNote& n : source.notes) {
        const std::string text = PrintNoteText(n.text, charsets.Of(0));
        std::vector<std::string> front;
        if (n.id != WithoutOrderPrefix(Stem(n.path)))
            front.push_back("id = " + TomlQuote(n.id));
        if (n.record)
            front.push_back("record = " + std::to_string(*n.record));
        // A note that starts like front matter gets an empty one of its own.
        const bool frontNeeded = !front.empty() || text.compare(0, 4, "+++\n") == 0;
        if (!WriteFile(folder, n.path, (frontNeeded ? FrontMatter(front) : std::string()) + text, error))
            return false;
    }
    for (const SourcePicture& p : source.pictures)
        if (!WriteFile(folder, p.path, AsText(p.bytes), error))
            return false;
    for (const SourceRaw& r : source.raws)
        if (!WriteFile(folder, r.path, AsText(r.bytes), error))
            return false;
    return true;
}

} // namespace authoring
