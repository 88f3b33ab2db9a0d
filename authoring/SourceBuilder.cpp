#include "authoring/SourceBuilder.h"

#include "authoring/Markup.h"
#include "authoring/SourceReader.h"

#include <map>
#include <set>
#include <string_view>

namespace authoring {

namespace {

constexpr std::size_t kMaxRecords = 0xFFFF;

enum class ItemType { Category, Entry, Raw, Note, Picture, Fonts };

struct Item {
    ItemType type;
    std::size_t index = 0;
};

std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

std::string_view AsText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

class Builder {
public:
    explicit Builder(const Source& s) : src(s) {
        number[ItemType::Category].assign(src.categories.size(), 0);
        number[ItemType::Entry].assign(src.entries.size(), 0);
        number[ItemType::Raw].assign(src.raws.size(), 0);
        number[ItemType::Note].assign(src.notes.size(), 0);
        number[ItemType::Picture].assign(src.pictures.size(), 0);
        number[ItemType::Fonts].assign(1, 0);
    }

    SourceBuild Run() {
        Index();
        Order();
        if (errors.empty())
            Number();
        if (errors.empty())
            Records();
        SourceBuild out;
        if (errors.empty())
            out.file = std::move(file);
        out.errors = std::move(errors);
        return out;
    }

private:
    void Error(const std::string& where, int line, std::string message) {
        errors.push_back({where, line, std::move(message)});
    }

    int ManifestLine(const std::string& key) const {
        const auto found = src.manifest.lines.find(key);
        return found == src.manifest.lines.end() ? 0 : found->second;
    }

    void Index() {
        for (std::size_t i = 0; i < src.categories.size(); ++i)
            ids[src.categories[i].id].push_back({ItemType::Category, i});
        for (std::size_t i = 0; i < src.entries.size(); ++i)
            ids[src.entries[i].id].push_back({ItemType::Entry, i});
        for (std::size_t i = 0; i < src.notes.size(); ++i)
            ids[src.notes[i].id].push_back({ItemType::Note, i});
        for (std::size_t i = 0; i < src.pictures.size(); ++i)
            pictures[src.pictures[i].path] = i;
    }

    // The item an id names, or none (reported at the paragraph).
    std::optional<Item> Named(const std::string& id, const std::string& where, int line) {
        const auto found = ids.find(id);
        if (found == ids.end()) {
            Error(where, line, "no category, entry or note has the id '" + id + "'");
            return std::nullopt;
        }
        if (found->second.size() > 1) {
            std::string names;
            for (const Item& item : found->second)
                names += " " + PathOf(item);
            Error(where, line, "the id '" + id + "' is ambiguous:" + names + " (give one an id of its own)");
            return std::nullopt;
        }
        return found->second.front();
    }

    std::optional<std::size_t> PictureAt(const std::string& base, const std::string& name,
                                         const std::string& where, int line) {
        const std::string path = ResolveSourcePath(base, name);
        const auto found = pictures.find(path);
        if (found == pictures.end()) {
            const std::string ext = Lower(std::filesystem::path(name).extension().string());
            const bool known = ext == ".jpg" || ext == ".jpeg" || ext == ".bmp";
            Error(where, line,
                  "no picture '" + name + "'" + (path.empty() ? "" : " (" + path + ")") + " in the source" +
                      (known ? "" : "; pictures are .jpg, .jpeg or .bmp files"));
            return std::nullopt;
        }
        return found->second;
    }

    std::string PathOf(const Item& item) const {
        switch (item.type) {
        case ItemType::Category:
            return src.categories[item.index].path + "/";
        case ItemType::Entry:
            return src.entries[item.index].path;
        case ItemType::Raw:
            return src.raws[item.index].path;
        case ItemType::Note:
            return src.notes[item.index].path;
        case ItemType::Picture:
            return src.pictures[item.index].path;
        case ItemType::Fonts:
            break;
        }
        return kManifestFile;
    }

    RecordPin PinOf(const Item& item) const {
        switch (item.type) {
        case ItemType::Category:
            return src.categories[item.index].record;
        case ItemType::Entry:
            return src.entries[item.index].record;
        case ItemType::Raw:
            return src.raws[item.index].record;
        case ItemType::Note:
            return src.notes[item.index].record;
        case ItemType::Picture:
            return src.pictures[item.index].record;
        case ItemType::Fonts:
            break;
        }
        return src.manifest.fontTableRecord;
    }

    void Dfs(const std::vector<SourceNode>& list) {
        for (const SourceNode& node : list) {
            if (node.type == SourceNode::Type::Category) {
                Dfs(src.categories[node.index].children);
            } else if (node.type == SourceNode::Type::Entry) {
                order.push_back({ItemType::Entry, node.index});
                readingOrder.push_back(node.index);
            } else {
                order.push_back({ItemType::Raw, node.index});
                chainRaws.insert(node.index);
            }
        }
    }

    void Order() {
        std::vector<const std::vector<SourceNode>*> level{&src.topLevel};
        while (!level.empty()) {
            std::vector<const std::vector<SourceNode>*> next;
            for (const auto* list : level)
                for (const SourceNode& node : *list)
                    if (node.type == SourceNode::Type::Category) {
                        order.push_back({ItemType::Category, node.index});
                        next.push_back(&src.categories[node.index].children);
                    }
            level = std::move(next);
        }
        Dfs(src.topLevel);

        std::vector<bool> noteSeen(src.notes.size()), pictureSeen(src.pictures.size());
        auto note = [&](std::size_t i) {
            if (!noteSeen[i])
                order.push_back({ItemType::Note, i});
            noteSeen[i] = true;
        };
        auto picture = [&](std::size_t i) {
            if (!pictureSeen[i])
                order.push_back({ItemType::Picture, i});
            pictureSeen[i] = true;
        };
        // Names are checked here, once; Records finds them again without a word.
        for (std::size_t e : readingOrder)
            for (const SourceParagraph& p : src.entries[e].paragraphs)
                for (const SourceElement& el : p.elements)
                    if (el.type == SourceElement::Type::RecordLink && !el.target.record)
                        if (auto item = Named(el.target.name, src.entries[e].path, p.line);
                            item && item->type == ItemType::Note)
                            note(item->index);
        for (std::size_t i = 0; i < src.notes.size(); ++i)
            note(i);
        for (std::size_t e : readingOrder)
            for (const SourceParagraph& p : src.entries[e].paragraphs)
                if (p.style == SourceParagraph::Style::Picture && !p.picture.record)
                    if (auto i = PictureAt(Folder(src.entries[e].path), p.picture.name, src.entries[e].path,
                                           p.line))
                        picture(*i);
        for (const char* key : {"cover", "title_picture"}) {
            const auto& field =
                std::string_view(key) == "cover" ? src.manifest.cover : src.manifest.titlePicture;
            if (field && !field->record)
                if (auto i = PictureAt("", field->name, kManifestFile, ManifestLine(key)))
                    picture(*i);
        }
        for (std::size_t i = 0; i < src.pictures.size(); ++i)
            picture(i);
        if (src.manifest.fonts)
            order.push_back({ItemType::Fonts, 0});
        for (std::size_t i = 0; i < src.raws.size(); ++i)
            if (!chainRaws.count(i))
                order.push_back({ItemType::Raw, i});
    }

    void Number() {
        const std::size_t total = order.size();
        if (total > kMaxRecords) {
            Error(kManifestFile, 0,
                  "the source has " + std::to_string(total) + " records; a database holds at most 65535");
            return;
        }
        std::vector<bool> taken(total);
        for (const Item& item : order) {
            const RecordPin pin = PinOf(item);
            if (!pin)
                continue;
            if (*pin >= total) {
                Error(PathOf(item), 0,
                      "record " + std::to_string(*pin) + " is past the last record: the source has " +
                          std::to_string(total) + " records, numbered from 0");
            } else if (taken[*pin]) {
                Error(PathOf(item), 0, "record " + std::to_string(*pin) + " is pinned twice");
            }
            if (*pin < total)
                taken[*pin] = true;
            number[item.type][item.index] = *pin;
        }
        std::size_t free = 0;
        for (const Item& item : order) {
            if (PinOf(item))
                continue;
            while (taken[free])
                ++free;
            taken[free] = true;
            number[item.type][item.index] = std::uint16_t(free);
        }
        if (!src.topLevel.empty() && NodeRecord(src.topLevel.front()) != 0)
            Error(
                PathOf(ItemOf(src.topLevel.front())), 0,
                "the top level's first item is record " + std::to_string(NodeRecord(src.topLevel.front())) +
                    "; it must be record 0, where the viewer starts (put a category first, or pin this item "
                    "with record = 0)");
    }

    static Item ItemOf(const SourceNode& node) {
        switch (node.type) {
        case SourceNode::Type::Category:
            return {ItemType::Category, node.index};
        case SourceNode::Type::Entry:
            return {ItemType::Entry, node.index};
        case SourceNode::Type::Raw:
            break;
        }
        return {ItemType::Raw, node.index};
    }

    std::uint16_t NodeRecord(const SourceNode& node) {
        const Item item = ItemOf(node);
        return number[item.type][item.index];
    }

    std::uint16_t Target(const SourceTarget& target, const std::string& where, int line) {
        if (target.record)
            return *target.record;
        const std::optional<Item> item = Named(target.name, where, line);
        return item ? number[item->type][item->index] : 0;
    }

    Bytes EntryBody(const SourceEntry& e, std::uint16_t& count) {
        if (e.paragraphs.size() > 0xFFFF) {
            Error(e.path, 0, "an entry holds at most 65535 paragraphs");
            return {};
        }
        Markup m;
        for (const SourceParagraph& sp : e.paragraphs) {
            Paragraph p;
            for (const SourceElement& el : sp.elements) {
                switch (el.type) {
                case SourceElement::Type::Column:
                    p.Element(0x22, {el.value});
                    break;
                case SourceElement::Type::Right:
                    p.Element(0x13);
                    break;
                case SourceElement::Type::Center:
                    p.Element(0x14);
                    break;
                case SourceElement::Type::Phone:
                    p.Element(0x15);
                    break;
                case SourceElement::Type::Web:
                    p.Element(0x16);
                    break;
                case SourceElement::Type::Email:
                    p.Element(0x17);
                    break;
                case SourceElement::Type::Event:
                    p.Element(0x18);
                    break;
                case SourceElement::Type::Color:
                    p.Element(0x49, {el.red, el.green, el.blue});
                    break;
                case SourceElement::Type::RecordLink: {
                    const std::uint16_t record = Target(el.target, e.path, sp.line);
                    p.Element(0x4A, {el.value, std::uint8_t(record >> 8), std::uint8_t(record)});
                    break;
                }
                case SourceElement::Type::Raw:
                    if (!el.raw.empty())
                        p.Element(el.raw[0], Bytes(el.raw.begin() + 1, el.raw.end()));
                    break;
                }
            }
            if (sp.continueRow)
                p.ContinueRow();
            if (sp.style == SourceParagraph::Style::Hidden) {
                p.Hidden();
            } else if (sp.style == SourceParagraph::Style::Picture) {
                std::uint16_t record = 0;
                if (sp.picture.record)
                    record = *sp.picture.record;
                else if (auto i = PictureAt(Folder(e.path), sp.picture.name, e.path, sp.line))
                    record = number[ItemType::Picture][*i];
                p.Picture(record);
            } else {
                p.Font(sp.font);
            }
            p.Text(AsText(sp.text));
            m.Add(p);
        }
        count = std::uint16_t(e.paragraphs.size());
        return m.Bytes();
    }

    void Link(const std::vector<SourceNode>& list, std::uint16_t parent) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::uint16_t next = i + 1 < list.size() ? NodeRecord(list[i + 1]) : kNone;
            const std::uint16_t self = NodeRecord(list[i]);
            Record& r = file.records[self];
            if (list[i].type == SourceNode::Type::Category) {
                const SourceCategory& c = src.categories[list[i].index];
                bool holdsCategories = false;
                for (const SourceNode& child : c.children)
                    holdsCategories = holdsCategories || child.type == SourceNode::Type::Category;
                r.kind =
                    c.kind ? *c.kind : std::uint8_t(holdsCategories ? Kind::Category : Kind::LeafCategory);
                r.bytes =
                    CategoryRecord(parent, next, c.children.empty() ? 0 : NodeRecord(c.children.front()),
                                   std::string(AsText(c.title)));
                Link(c.children, self);
            } else if (list[i].type == SourceNode::Type::Entry) {
                const SourceEntry& e = src.entries[list[i].index];
                std::uint16_t count = 0;
                const Bytes body = EntryBody(e, count);
                r.kind = std::uint8_t(Kind::Entry);
                r.bytes = EntryRecord(parent, next, std::string(AsText(e.title)), count, body);
            }
        }
    }

    std::uint16_t PictureField(const std::optional<SourceTarget>& field, const char* key) {
        if (!field)
            return 0;
        if (field->record)
            return *field->record;
        const auto i = PictureAt("", field->name, kManifestFile, ManifestLine(key));
        return i ? number[ItemType::Picture][*i] : 0;
    }

    void Records() {
        file.name = std::string(AsText(src.manifest.name));
        file.records.resize(order.size());
        for (const Item& item : order) {
            Record& r = file.records[number[item.type][item.index]];
            if (item.type == ItemType::Raw) {
                r.kind = src.raws[item.index].kind;
                r.bytes = src.raws[item.index].bytes;
            } else if (item.type == ItemType::Note) {
                r.kind = std::uint8_t(Kind::PlainText);
                r.bytes = PlainTextRecord(std::string(AsText(src.notes[item.index].text)));
            } else if (item.type == ItemType::Picture) {
                r.kind = std::uint8_t(Kind::JpegImage);
                r.bytes = src.pictures[item.index].bytes;
            } else if (item.type == ItemType::Fonts) {
                r.kind = 0; // no content kind, so that no record walk takes it for one
                r.bytes = FontTableRecord(*src.manifest.fonts);
            }
        }
        Link(src.topLevel, kNone);

        const SourceManifest& m = src.manifest;
        AppInfo info;
        info.formatVersion = m.formatVersion;
        info.dbVersion = m.dbVersion;
        info.dbType = m.dbType;
        info.titleLine1 = std::string(AsText(m.titleLine1));
        info.titleLine2 = std::string(AsText(m.titleLine2));
        info.about = std::string(AsText(m.about));
        info.groupLabel = std::string(AsText(m.groupLabel));
        info.groupOrder = m.groupOrder;
        info.coverImage = PictureField(m.cover, "cover");
        info.titleImage = PictureField(m.titlePicture, "title_picture");
        info.fontTable = m.fonts ? number[ItemType::Fonts][0] : m.fontTable.value_or(0);
        file.appInfo = info.Build();
        if (errors.empty() && file.Build().empty())
            Error(kManifestFile, 0, "the database would be larger than 4 GB");
    }

    const Source& src;
    std::vector<SourceError> errors;
    std::vector<Item> order;
    std::vector<std::size_t> readingOrder; // entries, in the order of the category walk
    std::set<std::size_t> chainRaws;
    std::map<ItemType, std::vector<std::uint16_t>> number;
    std::map<std::string, std::vector<Item>> ids;
    std::map<std::string, std::size_t> pictures;
    PdbFile file;
};

} // namespace

std::string ResolveSourcePath(const std::string& base, const std::string& name) {
    std::vector<std::string> parts;
    auto push = [&](std::string_view path) {
        for (std::size_t start = 0; start <= path.size();) {
            const std::size_t end = std::min(path.find('/', start), path.size());
            const std::string_view part = path.substr(start, end - start);
            if (part == "..") {
                if (parts.empty())
                    return false;
                parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.emplace_back(part);
            }
            start = end + 1;
        }
        return true;
    };
    if ((name.empty() || name[0] != '/') && !push(base))
        return {};
    if (!push(name))
        return {};
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : "/") + part;
    return out;
}

SourceBuild BuildSource(const Source& source) {
    return Builder(source).Run();
}

bool BuildSourceFolder(const std::filesystem::path& folder, const std::string& out,
                       std::vector<SourceError>& errors) {
    SourceRead read = ReadSource(folder);
    errors = std::move(read.errors);
    if (!errors.empty())
        return false;
    SourceBuild built = BuildSource(read.source);
    errors = std::move(built.errors);
    if (!errors.empty())
        return false;
    if (!built.file.WriteTo(out)) {
        errors.push_back({"", 0, "cannot write " + out});
        return false;
    }
    return true;
}

} // namespace authoring
