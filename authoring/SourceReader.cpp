#include "authoring/SourceReader.h"

#include "authoring/SourceMarkup.h"
#include "platform/kernel/Unicode.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <system_error>
#include <toml++/toml.h>

namespace authoring {

namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kMaxFileSize = std::uintmax_t(256) << 20;
constexpr int kMaxDepth = 16;
constexpr std::int64_t kMaxRecord = 0xFFFE; // 0xFFFF means no record
constexpr std::size_t kMaxShownUnits = 255; // the viewer's fixed text buffer, less its NUL

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

int LineAt(std::string_view text, std::size_t at) {
    return int(std::count(text.begin(), text.begin() + std::ptrdiff_t(std::min(at, text.size())), '\n')) + 1;
}

int LineOf(const toml::node& node) {
    return int(node.source().begin.line);
}

std::string Describe(std::string_view key) {
    return "'" + std::string(key) + "'";
}

// A text file split into its front matter (TOML between two "+++" lines at
// the very start) and the rest.
struct TextFile {
    std::string front;
    int frontLine = 0; // file line of the front matter's first line; 0 = none
    std::string body;
    int bodyLine = 1;
};

class Reader {
public:
    explicit Reader(fs::path folder) : root(std::move(folder)) {}

    SourceRead Run() {
        if (!ReadManifest())
            return Done();
        Walk(root, "", false, 0, Chain::TopLevel, 0);
        for (SourceRaw& raw : src.raws)
            if (!rawSeen.count(raw.path))
                Error(kManifestFile, raw.line, "the raw record " + raw.path + " is not there");
        AssignPicturePins();
        const FontCharsets charsets(src);
        for (const Pending& p : pending)
            p.entry ? ReadEntry(p.index, charsets) : ReadNote(p.index, charsets.Of(0));
        return Done();
    }

private:
    enum class Chain { None, TopLevel, Category };
    struct Pending {
        bool entry;
        std::size_t index;
    };

    SourceRead Done() { return {std::move(src), std::move(errors)}; }

    void Error(const std::string& file, int line, std::string message) {
        errors.push_back({file, line, std::move(message)});
    }

    bool ReadBytes(const std::string& rel, std::string& out) {
        const fs::path path = root / fs::path(rel);
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(path, ec);
        if (ec) {
            Error(rel, 0, "cannot be read: " + ec.message());
            return false;
        }
        if (size > kMaxFileSize) {
            Error(rel, 0, "is larger than a database record can be");
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        out.assign(std::size_t(size), '\0');
        if (!in || !in.read(out.data(), std::streamsize(size))) {
            Error(rel, 0, "cannot be read");
            return false;
        }
        return true;
    }

    // Reads a UTF-8 text file with '\n' line ends and splits off its front matter.
    bool ReadText(const std::string& rel, TextFile& file) {
        std::string text;
        if (!ReadBytes(rel, text))
            return false;
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            text.erase(0, 3);
        std::string normal;
        normal.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
                normal += text[i];
        if (const std::size_t bad = FirstBadUtf8(normal); bad != std::string::npos) {
            Error(rel, LineAt(normal, bad), "is not UTF-8 here (write bytes that are not UTF-8 as \\xHH)");
            return false;
        }
        if (normal.compare(0, 4, "+++\n") != 0) {
            file.body = std::move(normal);
            return true;
        }
        std::size_t close = 3; // the line end before the closing "+++"
        for (;; ++close) {
            close = normal.find("\n+++", close);
            if (close == std::string::npos) {
                Error(rel, 1, "the front matter has no closing +++ line");
                return false;
            }
            if (close + 4 == normal.size() || normal[close + 4] == '\n')
                break;
        }
        const std::size_t after = close + 4;
        file.front = normal.substr(4, close + 1 - 4);
        file.frontLine = 2;
        file.bodyLine = LineAt(normal, after) + 1;
        file.body = after < normal.size() ? normal.substr(after + 1) : std::string();
        return true;
    }

    bool ParseToml(const std::string& rel, const std::string& text, int firstLine, toml::table& out) {
        try {
            out = toml::parse(text, rel);
            return true;
        } catch (const toml::parse_error& e) {
            Error(rel, int(e.source().begin.line) + firstLine - 1, std::string(e.description()));
            return false;
        }
    }

    // A text the database holds: a string, or { hex = "..." } for bytes.
    bool Text(const std::string& rel, int line, const toml::node& node, Bytes& out, std::string_view key) {
        if (const auto s = node.value_exact<std::string>()) {
            out.assign(s->begin(), s->end());
        } else if (const toml::table* t = node.as_table(); t && t->size() == 1 && (*t)["hex"].is_string()) {
            if (!ParseHexBytes(*(*t)["hex"].value<std::string>(), out)) {
                Error(rel, line, Describe(key) + ": hex is written in pairs of hex digits");
                return false;
            }
        } else {
            Error(rel, line, Describe(key) + " is a string (or { hex = \"...\" })");
            return false;
        }
        if (std::find(out.begin(), out.end(), 0) != out.end()) {
            Error(rel, line, Describe(key) + " cannot hold a NUL");
            return false;
        }
        return true;
    }

    bool Integer(const std::string& rel, int line, const toml::node& node, std::int64_t low,
                 std::int64_t high, std::int64_t& out, std::string_view key) {
        const auto v = node.value_exact<std::int64_t>();
        if (!v || *v < low || *v > high) {
            Error(rel, line,
                  Describe(key) + " is a whole number from " + std::to_string(low) + " to " +
                      std::to_string(high));
            return false;
        }
        out = *v;
        return true;
    }

    bool Pin(const std::string& rel, int line, const toml::node& node, RecordPin& pin) {
        std::int64_t v = 0;
        if (!Integer(rel, line, node, 0, kMaxRecord, v, "record"))
            return false;
        pin = std::uint16_t(v);
        return true;
    }

    // A manifest text the viewer shows through its 255-character buffer.
    void ShownText(int line, const toml::node& node, Bytes& out, std::string_view key) {
        if (!node.is_string()) {
            Error(kManifestFile, line, Describe(key) + " is a string");
            return;
        }
        if (!Text(kManifestFile, line, node, out, key))
            return;
        const auto wide =
            plat::Utf8ToUtf16Strict(std::string_view(reinterpret_cast<const char*>(out.data()), out.size()));
        if (wide && wide->size() > kMaxShownUnits)
            Error(kManifestFile, line, Describe(key) + " is longer than the 255 characters the viewer shows");
    }

    std::optional<SourceTarget> PictureField(int line, const toml::node& node, std::string_view key) {
        SourceTarget target;
        if (const auto s = node.value_exact<std::string>()) {
            target.name = *s;
        } else {
            std::int64_t v = 0;
            if (!Integer(kManifestFile, line, node, 0, 0xFFFF, v, key))
                return std::nullopt;
            target.record = std::uint16_t(v);
        }
        return target;
    }

    bool ReadFonts(const toml::node& node) {
        const toml::array* fonts = node.as_array();
        if (!fonts) {
            Error(kManifestFile, LineOf(node), "'font' is a list of [[font]] tables");
            return false;
        }
        std::vector<FontEntry> out;
        for (const toml::node& item : *fonts) {
            const toml::table* t = item.as_table();
            const int line = LineOf(item);
            if (!t) {
                Error(kManifestFile, line, "'font' is a list of [[font]] tables");
                continue;
            }
            FontEntry f;
            for (auto&& [k, node] : *t) {
                const std::string key(k.str());
                const toml::node& v = node; // lambdas may not capture a structured binding
                const int at = LineOf(v);
                std::int64_t n = 0;
                auto i32 = [&](std::int32_t& field) {
                    if (Integer(kManifestFile, at, v, INT32_MIN, INT32_MAX, n, key))
                        field = std::int32_t(n);
                };
                auto u8 = [&](std::uint8_t& field) {
                    if (const auto b = v.value_exact<bool>())
                        field = *b ? 1 : 0;
                    else if (Integer(kManifestFile, at, v, 0, 255, n, key))
                        field = std::uint8_t(n);
                };
                if (key == "face") {
                    const auto s = v.value_exact<std::string>();
                    const auto wide = s ? plat::Utf8ToUtf16Strict(*s) : std::nullopt;
                    if (!wide || wide->size() > 31 || wide->find(u'\0') != std::u16string::npos)
                        Error(kManifestFile, at, "'face' is a font name of at most 31 characters");
                    else
                        f.face = *wide;
                } else if (key == "height") {
                    i32(f.height);
                } else if (key == "width") {
                    i32(f.width);
                } else if (key == "escapement") {
                    i32(f.escapement);
                } else if (key == "orientation") {
                    i32(f.orientation);
                } else if (key == "weight") {
                    i32(f.weight);
                } else if (key == "italic") {
                    u8(f.italic);
                } else if (key == "underline") {
                    u8(f.underline);
                } else if (key == "strike_out") {
                    u8(f.strikeOut);
                } else if (key == "charset") {
                    u8(f.charSet);
                } else if (key == "out_precision") {
                    u8(f.outPrecision);
                } else if (key == "clip_precision") {
                    u8(f.clipPrecision);
                } else if (key == "quality") {
                    u8(f.quality);
                } else if (key == "pitch_and_family") {
                    u8(f.pitchAndFamily);
                } else {
                    Error(kManifestFile, at, "unknown font field " + Describe(key));
                }
            }
            out.push_back(f);
        }
        if (out.empty() || out.size() > 255) {
            Error(kManifestFile, LineOf(node), "a font table has 1 to 255 fonts");
            return false;
        }
        src.manifest.fonts = std::move(out);
        return true;
    }

    void ReadRaws(const toml::node& node) {
        const toml::array* raws = node.as_array();
        if (!raws) {
            Error(kManifestFile, LineOf(node), "'raw' is a list of [[raw]] tables");
            return;
        }
        for (const toml::node& item : *raws) {
            const toml::table* t = item.as_table();
            SourceRaw raw;
            raw.line = LineOf(item);
            if (!t) {
                Error(kManifestFile, raw.line, "'raw' is a list of [[raw]] tables");
                continue;
            }
            for (auto&& [k, v] : *t) {
                const std::string key(k.str());
                const int at = LineOf(v);
                std::int64_t n = 0;
                if (key == "file" && v.is_string())
                    raw.path = *v.value<std::string>();
                else if (key == "kind" && Integer(kManifestFile, at, v, 0, 255, n, key))
                    raw.kind = std::uint8_t(n);
                else if (key == "record")
                    Pin(kManifestFile, at, v, raw.record);
                else if (key != "kind")
                    Error(kManifestFile, at,
                          "a [[raw]] table has file, kind and record, not " + Describe(key));
            }
            if (Lower(fs::path(raw.path).extension().string()) != ".rec") {
                Error(kManifestFile, raw.line, "a [[raw]] file is a .rec file");
                continue;
            }
            if (rawIndex.count(raw.path)) {
                Error(kManifestFile, raw.line, raw.path + " is declared twice");
                continue;
            }
            rawIndex[raw.path] = src.raws.size();
            src.raws.push_back(std::move(raw));
        }
    }

    bool ReadManifest() {
        std::string text;
        if (!fs::is_regular_file(root / kManifestFile)) {
            Error(kManifestFile, 0, "is missing: every source folder has one");
            return false;
        }
        if (!ReadBytes(kManifestFile, text))
            return false;
        toml::table t;
        if (!ParseToml(kManifestFile, text, 1, t))
            return false;
        SourceManifest& m = src.manifest;
        bool named = false;
        for (auto&& [k, v] : t) {
            const std::string key(k.str());
            const int line = LineOf(v);
            m.lines[key] = line;
            std::int64_t n = 0;
            if (key == "name") {
                named = true;
                if (Text(kManifestFile, line, v, m.name, key) && m.name.size() > 31)
                    Error(kManifestFile, line, "'name' holds at most 31 bytes");
            } else if (key == "title") {
                const toml::array* lines = v.as_array();
                if (!lines) {
                    ShownText(line, v, m.titleLine1, key);
                } else if (lines->size() > 2) {
                    Error(kManifestFile, line, "'title' has one or two lines");
                } else {
                    if (lines->size() > 0)
                        ShownText(line, *lines->get(0), m.titleLine1, key);
                    if (lines->size() > 1)
                        ShownText(line, *lines->get(1), m.titleLine2, key);
                }
            } else if (key == "about") {
                ShownText(line, v, m.about, key);
            } else if (key == "group") {
                ShownText(line, v, m.groupLabel, key);
            } else if (key == "group_order") {
                if (Integer(kManifestFile, line, v, 0, 0xFFFF, n, key))
                    m.groupOrder = std::uint16_t(n);
            } else if (key == "format") {
                if (Integer(kManifestFile, line, v, 0, 0xFFFF, n, key))
                    m.formatVersion = std::uint16_t(n);
            } else if (key == "type") {
                static const char* const kTypes[] = {"freeware", "shareware", "retail", "demo"};
                if (const auto s = v.value_exact<std::string>()) {
                    const auto found = std::find(std::begin(kTypes), std::end(kTypes), *s);
                    if (found == std::end(kTypes))
                        Error(kManifestFile, line, "'type' is freeware, shareware, retail, demo or a number");
                    else
                        m.dbType = std::uint16_t(found - std::begin(kTypes));
                } else if (Integer(kManifestFile, line, v, 0, 0xFFFF, n, key)) {
                    m.dbType = std::uint16_t(n);
                }
            } else if (key == "version") {
                Version(line, v);
            } else if (key == "cover") {
                m.cover = PictureField(line, v, key);
            } else if (key == "title_picture") {
                m.titlePicture = PictureField(line, v, key);
            } else if (key == "font_table") {
                if (Integer(kManifestFile, line, v, 0, 0xFFFF, n, key))
                    m.fontTable = std::uint16_t(n);
            } else if (key == "font_table_record") {
                Pin(kManifestFile, line, v, m.fontTableRecord);
            } else if (key == "font") {
                ReadFonts(v);
            } else if (key == "raw") {
                ReadRaws(v);
            } else if (key == "pictures") {
                const toml::table* pins = v.as_table();
                if (!pins) {
                    Error(kManifestFile, line, "'pictures' is a table of picture files and record numbers");
                    continue;
                }
                for (auto&& [path, record] : *pins) {
                    RecordPin pin;
                    if (Pin(kManifestFile, LineOf(record), record, pin))
                        picturePins[std::string(path.str())] = {*pin, LineOf(record)};
                }
            } else {
                Error(kManifestFile, line, "unknown key " + Describe(key));
            }
        }
        if (!named)
            Error(kManifestFile, 1, "'name' is missing (the database's name, such as \"HL_Harbourton\")");
        if (m.fonts && m.fontTable)
            Error(kManifestFile, m.lines["font_table"], "give [[font]] tables or 'font_table', not both");
        if (m.fontTableRecord && !m.fonts)
            Error(kManifestFile, m.lines["font_table_record"],
                  "'font_table_record' places the [[font]] table");
        return true;
    }

    // 105 or "1.05": the About screen shows v / 100 and v % 100.
    void Version(int line, const toml::node& v) {
        std::int64_t n = 0;
        if (const auto s = v.value_exact<std::string>()) {
            const std::size_t dot = s->find('.');
            const std::string whole = s->substr(0, dot),
                              part = dot == std::string::npos ? "" : s->substr(dot + 1);
            auto digits = [](const std::string& d) {
                return !d.empty() && d.size() <= 5 &&
                       std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
            };
            if (!digits(whole) || part.size() != 2 || !digits(part) ||
                std::stol(whole) * 100 + std::stol(part) > 0xFFFF) {
                Error(kManifestFile, line,
                      "'version' is a number such as 105, or \"1.05\" with two decimals");
                return;
            }
            src.manifest.dbVersion = std::uint16_t(std::stol(whole) * 100 + std::stol(part));
        } else if (Integer(kManifestFile, line, v, 0, 0xFFFF, n, "version")) {
            src.manifest.dbVersion = std::uint16_t(n);
        }
    }

    void ReadCategoryFile(std::size_t index) {
        const std::string rel = src.categories[index].path + "/" + kCategoryFile;
        std::string text;
        if (!ReadBytes(rel, text))
            return;
        toml::table t;
        if (!ParseToml(rel, text, 1, t))
            return;
        SourceCategory& c = src.categories[index];
        for (auto&& [k, v] : t) {
            const std::string key(k.str());
            const int line = LineOf(v);
            if (key == "title") {
                Text(rel, line, v, c.title, key);
            } else if (key == "id") {
                Id(rel, line, v, c.id);
            } else if (key == "record") {
                Pin(rel, line, v, c.record);
            } else if (key == "holds") {
                const auto s = v.value_exact<std::string>();
                if (s && *s == "categories")
                    c.kind = 1;
                else if (s && *s == "entries")
                    c.kind = 2;
                else
                    Error(rel, line, "'holds' is \"categories\" or \"entries\"");
            } else {
                Error(rel, line,
                      "unknown key " + Describe(key) + " (a category has title, id, holds, record)");
            }
        }
    }

    void Id(const std::string& rel, int line, const toml::node& v, std::string& id) {
        const auto s = v.value_exact<std::string>();
        if (!s || s->empty() || (*s)[0] == '#')
            Error(rel, line, "'id' is a name that does not begin with '#'");
        else
            id = *s;
    }

    void Walk(const fs::path& dir, const std::string& rel, bool aside, int depth, Chain chain,
              std::size_t category) {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        if (ec) {
            Error(rel.empty() ? "." : rel, 0, "cannot be listed: " + ec.message());
            return;
        }
        std::sort(names.begin(), names.end());
        auto add = [&](SourceNode node) {
            if (chain == Chain::TopLevel)
                src.topLevel.push_back(node);
            else if (chain == Chain::Category)
                src.categories[category].children.push_back(node);
        };
        for (const std::string& name : names) {
            if (name.empty() || name[0] == '.')
                continue;
            const std::string path = rel.empty() ? name : rel + "/" + name;
            const fs::path full = dir / fs::path(name);
            if (fs::is_directory(full, ec)) {
                if (depth >= kMaxDepth) {
                    Error(path, 0, "is nested too deep");
                    continue;
                }
                if (aside || name[0] == '_') {
                    Walk(full, path, true, depth + 1, Chain::None, 0);
                    continue;
                }
                const std::size_t index = src.categories.size();
                SourceCategory c;
                c.path = path;
                c.id = WithoutOrderPrefix(name);
                c.title.assign(c.id.begin(), c.id.end());
                src.categories.push_back(std::move(c));
                add({SourceNode::Type::Category, index});
                if (fs::is_regular_file(full / kCategoryFile, ec))
                    ReadCategoryFile(index);
                Walk(full, path, false, depth + 1, Chain::Category, index);
                continue;
            }
            if (!fs::is_regular_file(full, ec))
                continue;
            const std::string ext = Lower(fs::path(name).extension().string());
            const std::string stem = WithoutOrderPrefix(fs::path(name).stem().string());
            if ((rel.empty() && name == kManifestFile) || (chain == Chain::Category && name == kCategoryFile))
                continue;
            if (name == kCategoryFile || name == kManifestFile) {
                Error(path, 0,
                      "belongs in " +
                          std::string(name == kManifestFile ? "the source folder" : "a category folder"));
            } else if (ext == ".txt") {
                if (aside) {
                    Error(path, 0,
                          "an entry belongs in a category folder (folders beginning with '_' hold none)");
                    continue;
                }
                SourceEntry e;
                e.path = path;
                e.id = stem;
                e.title.assign(stem.begin(), stem.end());
                pending.push_back({true, src.entries.size()});
                add({SourceNode::Type::Entry, src.entries.size()});
                src.entries.push_back(std::move(e));
            } else if (ext == ".note") {
                SourceNote n;
                n.path = path;
                n.id = stem;
                pending.push_back({false, src.notes.size()});
                src.notes.push_back(std::move(n));
            } else if (ext == ".jpg" || ext == ".jpeg" || ext == ".bmp") {
                SourcePicture p;
                p.path = path;
                std::string bytes;
                if (ReadBytes(path, bytes))
                    p.bytes.assign(bytes.begin(), bytes.end());
                src.pictures.push_back(std::move(p));
            } else if (ext == ".rec") {
                const auto found = rawIndex.find(path);
                if (found == rawIndex.end()) {
                    Error(path, 0,
                          "is not declared in guide.toml (a [[raw]] table with its file, kind and record)");
                    continue;
                }
                rawSeen.insert(path);
                std::string bytes;
                if (ReadBytes(path, bytes))
                    src.raws[found->second].bytes.assign(bytes.begin(), bytes.end());
                if (!aside)
                    add({SourceNode::Type::Raw, found->second});
            }
        }
    }

    void AssignPicturePins() {
        std::map<std::string, std::size_t> byPath;
        for (std::size_t i = 0; i < src.pictures.size(); ++i)
            byPath[src.pictures[i].path] = i;
        for (const auto& [path, pin] : picturePins) {
            const auto found = byPath.find(path);
            if (found == byPath.end())
                Error(kManifestFile, pin.second, "no picture " + path + " in the source");
            else
                src.pictures[found->second].record = pin.first;
        }
    }

    void ReadEntry(std::size_t index, const FontCharsets& charsets) {
        SourceEntry& e = src.entries[index];
        TextFile file;
        if (!ReadText(e.path, file))
            return;
        if (file.frontLine > 0) {
            toml::table t;
            if (!ParseToml(e.path, file.front, file.frontLine, t))
                return;
            for (auto&& [k, v] : t) {
                const std::string key(k.str());
                const int line = LineOf(v) + file.frontLine - 1;
                if (key == "title")
                    Text(e.path, line, v, e.title, key);
                else if (key == "id")
                    Id(e.path, line, v, e.id);
                else if (key == "record")
                    Pin(e.path, line, v, e.record);
                else
                    Error(e.path, line, "unknown key " + Describe(key) + " (an entry has title, id, record)");
            }
        }
        std::vector<MarkupProblem> problems;
        e.paragraphs = ParseEntryBody(file.body, file.bodyLine, charsets, problems);
        for (const MarkupProblem& p : problems)
            Error(e.path, p.line, p.message);
    }

    void ReadNote(std::size_t index, std::uint8_t charset) {
        SourceNote& n = src.notes[index];
        TextFile file;
        if (!ReadText(n.path, file))
            return;
        if (file.frontLine > 0) {
            toml::table t;
            if (!ParseToml(n.path, file.front, file.frontLine, t))
                return;
            for (auto&& [k, v] : t) {
                const std::string key(k.str());
                const int line = LineOf(v) + file.frontLine - 1;
                if (key == "id")
                    Id(n.path, line, v, n.id);
                else if (key == "record")
                    Pin(n.path, line, v, n.record);
                else
                    Error(n.path, line, "unknown key " + Describe(key) + " (a note has id, record)");
            }
        }
        std::vector<MarkupProblem> problems;
        n.text = ParseNoteText(file.body, file.bodyLine, charset, problems);
        for (const MarkupProblem& p : problems)
            Error(n.path, p.line, p.message);
    }

    fs::path root;
    Source src;
    std::vector<SourceError> errors;
    std::vector<Pending> pending;
    std::map<std::string, std::size_t> rawIndex;
    std::set<std::string> rawSeen;
    std::map<std::string, std::pair<std::uint16_t, int>> picturePins;
};

} // namespace

std::string WithoutOrderPrefix(const std::string& name) {
    std::size_t i = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9')
        ++i;
    if (i == 0 || i + 1 >= name.size())
        return name;
    const char sep = name[i];
    if (sep != '-' && sep != '_' && sep != '.' && sep != ' ')
        return name;
    return name.substr(i + 1);
}

SourceRead ReadSource(const std::filesystem::path& folder) {
    return Reader(folder).Run();
}

} // namespace authoring
