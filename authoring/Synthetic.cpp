#include "authoring/Synthetic.h"

#include "authoring/ByteSink.h"
#include "authoring/Markup.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace authoring {

namespace {

// splitmix64: small, fast, and the same on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : std::size_t(Next() % n); }

private:
    std::uint64_t state;
};

constexpr std::array<std::string_view, 96> kWords = {
    "the",      "harbour", "old",    "quay",   "light",   "market",  "street", "morning", "evening", "tide",
    "boats",    "small",   "warm",   "table",  "window",  "garden",  "bridge", "stone",   "river",   "coffee",
    "bread",    "fish",    "fresh",  "quiet",  "walk",    "view",    "open",   "door",    "music",   "local",
    "history",  "square",  "tower",  "bell",   "salt",    "wind",    "lane",   "corner",  "house",   "room",
    "kitchen",  "menu",    "season", "summer", "winter",  "long",    "short",  "best",    "famous",  "hidden",
    "of",       "and",     "a",      "in",     "on",      "by",      "with",   "from",    "to",      "for",
    "is",       "was",     "are",    "has",    "offers",  "serves",  "keeps",  "shows",   "stands",  "faces",
    "near",     "under",   "above",  "beside", "every",   "each",    "many",   "some",    "its",     "their",
    "friendly", "bright",  "narrow", "wide",   "painted", "blue",    "green",  "golden",  "gentle",  "busy",
    "ferry",    "gallery", "museum", "chapel", "pier",    "lantern",
};

// Words with non-ASCII UTF-8, mixed in now and then.
constexpr std::array<std::string_view, 10> kAccented = {
    "caf\xC3\xA9",
    "M\xC3\xBCller",
    "cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
    "e",
    "\xE2\x82\xAC"
    "12",
    "fa\xC3\xA7"
    "ade",
    "na\xC3\xAFve",
    "\xC3\xBC"
    "ber",
    "pi\xC3\xB1"
    "a",
    "\xE2\x82\xAC"
    "4.50",
    "Stra\xC3\x9F"
    "e",
};

constexpr std::array<std::string_view, 12> kNames = {
    "Amber", "Cobalt", "Harbour", "Lantern",   "Saltmarsh", "Tidewater",
    "Gull",  "Anchor", "Copper",  "Driftwood", "Pebble",    "Marram",
};

std::string Capitalised(std::string_view word) {
    std::string s(word);
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = char(s[0] - 'a' + 'A');
    return s;
}

std::string Sentence(Random& random) {
    std::size_t words = 6 + random.Below(11);
    std::string s;
    for (std::size_t i = 0; i < words; ++i) {
        std::string_view w = random.Below(30) == 0 ? kAccented[random.Below(kAccented.size())]
                                                   : kWords[random.Below(kWords.size())];
        if (i > 0)
            s += (random.Below(9) == 0 && i + 1 < words) ? ", " : " ";
        s += i == 0 ? Capitalised(w) : std::string(w);
    }
    s += '.';
    return s;
}

std::string CategoryTitle(const char* level, std::size_t number, std::uint64_t seed) {
    Random random(seed * 31 + number);
    return std::string(kNames[random.Below(kNames.size())]) + " " + level + " " + std::to_string(number + 1);
}

std::uint16_t Clamp(std::uint16_t v) {
    return std::clamp<std::uint16_t>(v, 1, 32);
}

} // namespace

SyntheticDatabase::SyntheticDatabase(SyntheticOptions o) : options(std::move(o)) {
    options.topCategories = Clamp(options.topCategories);
    options.subCategories = Clamp(options.subCategories);
    options.leafCategories = Clamp(options.leafCategories);
    std::size_t tops = options.topCategories, subs = tops * options.subCategories;
    leafCount = subs * options.leafCategories;
    categoryCount = tops + subs + leafCount;
    std::size_t room = 0xFFFF - categoryCount - 1; // the font table takes one index
    if (options.entries > room)
        options.entries = std::uint32_t(room);
    fontTableIndex = categoryCount + options.entries;
}

std::size_t SyntheticDatabase::LeafFirstEntry(std::size_t leaf) const {
    return std::size_t(std::uint64_t(leaf) * options.entries / leafCount);
}

std::uint16_t SyntheticDatabase::LeafOfEntry(std::size_t entry) const {
    return std::uint16_t((std::uint64_t(entry + 1) * leafCount - 1) / options.entries);
}

std::uint16_t SyntheticDatabase::LeafIndex(std::size_t leaf) const {
    return std::uint16_t(options.topCategories + options.topCategories * options.subCategories + leaf);
}

Record SyntheticDatabase::MakeRecord(std::size_t index) const {
    const std::size_t T = options.topCategories, M = options.subCategories, L = options.leafCategories;
    const std::size_t subStart = T, leafStart = T + T * M;
    Record record;
    if (index < subStart) {
        record.kind = std::uint8_t(Kind::Category);
        record.bytes = CategoryRecord(kNone, index + 1 < T ? std::uint16_t(index + 1) : kNone,
                                      std::uint16_t(subStart + index * M),
                                      CategoryTitle("Quarter", index, options.seed));
    } else if (index < leafStart) {
        std::size_t sub = index - subStart, s = sub % M;
        record.kind = std::uint8_t(Kind::Category);
        record.bytes =
            CategoryRecord(std::uint16_t(sub / M), s + 1 < M ? std::uint16_t(index + 1) : kNone,
                           std::uint16_t(leafStart + sub * L), CategoryTitle("Street", sub, options.seed));
    } else if (index < categoryCount) {
        std::size_t leaf = index - leafStart, l = leaf % L;
        std::size_t first = LeafFirstEntry(leaf), end = LeafFirstEntry(leaf + 1);
        record.kind = std::uint8_t(Kind::LeafCategory);
        record.bytes = CategoryRecord(
            std::uint16_t(subStart + leaf / L), l + 1 < L ? std::uint16_t(index + 1) : kNone,
            first < end ? std::uint16_t(categoryCount + first) : 0, CategoryTitle("Row", leaf, options.seed));
    } else if (index < fontTableIndex) {
        std::size_t entry = index - categoryCount;
        std::uint16_t leaf = LeafOfEntry(entry);
        bool last = entry + 1 >= LeafFirstEntry(leaf + 1u);
        Random random(options.seed * 0x100000001B3ull ^ (entry + 1) * 0x9E3779B97F4A7C15ull);
        std::string title = std::string(kNames[random.Below(kNames.size())]) + " " +
                            Capitalised(kWords[random.Below(kWords.size())]) + " " +
                            std::to_string(entry + 1);
        Markup markup;
        markup.Add(Paragraph().Center().Font(1).Text(title));
        markup.Add(Paragraph().Phone("555-01" + std::to_string(10 + random.Below(90))));
        while (markup.Bytes().size() < options.entryBytes && markup.Count() < 0xFFFF) {
            Paragraph p;
            std::string text = Sentence(random);
            std::size_t sentences = 1 + random.Below(4);
            for (std::size_t i = 1; i < sentences && markup.Bytes().size() + text.size() < options.entryBytes;
                 ++i)
                text += " " + Sentence(random);
            markup.Add(p.Text(text));
        }
        record.kind = std::uint8_t(Kind::Entry);
        record.bytes = EntryRecord(LeafIndex(leaf), last ? kNone : std::uint16_t(index + 1), title,
                                   markup.Count(), markup.Bytes());
    } else if (index == fontTableIndex) {
        FontEntry body;
        body.height = -12;
        FontEntry bold = body;
        bold.weight = 700;
        bold.height = -14;
        record.kind = 0;
        record.bytes = FontTableRecord({body, bold});
    }
    return record;
}

AppInfo SyntheticDatabase::MakeAppInfo() const {
    AppInfo info;
    info.dbVersion = 100;
    info.titleLine1 = "Synthetic guide";
    info.titleLine2 = std::to_string(options.entries) + " entries";
    info.about = "Generated for benchmarks.";
    info.groupLabel = "Benchmarks";
    info.fontTable = std::uint16_t(fontTableIndex);
    return info;
}

PdbFile SyntheticDatabase::Build() const {
    PdbFile file;
    file.name = options.name;
    file.appInfo = MakeAppInfo().Build();
    file.records.reserve(RecordCount());
    for (std::size_t i = 0; i < RecordCount(); ++i)
        file.records.push_back(MakeRecord(i));
    return file;
}

bool SyntheticDatabase::WriteTo(const std::string& path) const {
    Bytes appInfo = MakeAppInfo().Build();
    const std::size_t count = RecordCount();
    std::vector<std::uint32_t> sizes(count);
    std::vector<std::uint8_t> kinds(count);
    std::uint64_t total = 78 + 8 * std::uint64_t(count) + appInfo.size();
    for (std::size_t i = 0; i < count; ++i) {
        Record record = MakeRecord(i);
        sizes[i] = std::uint32_t(record.bytes.size());
        kinds[i] = record.kind;
        total += record.bytes.size();
    }
    if (!PdbLayoutFits(count, total))
        return false;
    return WriteFileAtomically(path, [&](ByteSink& sink) {
        auto appInfoOffset = std::uint32_t(78 + 8 * count);
        Bytes head = PdbHeader(options.name, count, appInfoOffset);
        std::uint32_t offset = appInfoOffset + std::uint32_t(appInfo.size());
        for (std::size_t i = 0; i < count; ++i) {
            PutListEntry(head, offset, kinds[i], i);
            offset += sizes[i];
        }
        sink.Write(head);
        sink.Write(appInfo);
        for (std::size_t i = 0; i < count && sink.ok(); ++i)
            sink.Write(MakeRecord(i).bytes);
        return true;
    });
}

} // namespace authoring
