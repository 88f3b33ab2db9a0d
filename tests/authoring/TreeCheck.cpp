#include "tests/authoring/TreeCheck.h"

#include <algorithm>
#include <set>

namespace tree_check {

namespace {

struct Reader {
    Reader(const std::vector<std::uint8_t>& file, Report& report) : file(file), report(report) {}
    const std::vector<std::uint8_t>& file;
    Report& report;
    std::size_t count = 0;
    std::vector<std::uint32_t> offsets;
    std::vector<std::uint8_t> kinds;
    std::uint32_t appInfo = 0;

    void Problem(const std::string& text) { report.problems.push_back(text); }
    std::uint16_t Be16(std::size_t at) const { return std::uint16_t(file[at] << 8 | file[at + 1]); }
    std::uint32_t Be32(std::size_t at) const { return std::uint32_t(Be16(at)) << 16 | Be16(at + 2); }
    std::size_t Begin(std::size_t i) const { return offsets[i]; }
    std::size_t End(std::size_t i) const { return i + 1 < count ? offsets[i + 1] : file.size(); }
    std::size_t Size(std::size_t i) const { return End(i) - Begin(i); }
    bool IsCategory(std::size_t i) const { return i < count && (kinds[i] == 1 || kinds[i] == 2); }

    bool Container() {
        if (file.size() < 78) {
            Problem("file shorter than the header");
            return false;
        }
        count = Be16(76);
        appInfo = Be32(52);
        if (file.size() < 78 + 8 * count) {
            Problem("record list past the end");
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            offsets.push_back(Be32(78 + 8 * i));
            kinds.push_back(file[78 + 8 * i + 4]);
            if (offsets[i] > file.size() || (i > 0 && offsets[i] < offsets[i - 1])) {
                Problem("record offset " + std::to_string(i) + " out of order or past the end");
                return false;
            }
        }
        if (appInfo < 78 + 8 * count || appInfo + 40 > file.size() ||
            (count > 0 && appInfo + 40 > offsets[0])) {
            Problem("AppInfo block misplaced");
            return false;
        }
        return true;
    }

    bool StringAt(std::size_t begin, std::size_t end, std::size_t at, std::string* out = nullptr) {
        if (at < begin || at >= end)
            return false;
        auto nul = std::find(file.begin() + at, file.begin() + end, 0);
        if (nul == file.begin() + end)
            return false;
        if (out)
            out->assign(file.begin() + at, nul);
        return true;
    }

    void AppInfo() {
        std::size_t blockEnd = count > 0 ? offsets[0] : file.size();
        for (std::size_t field : {12u, 14u, 16u, 18u, 22u, 26u})
            if (!StringAt(appInfo, blockEnd, appInfo + Be16(appInfo + field)))
                Problem("AppInfo string at field " + std::to_string(field) + " not inside the block");
        for (std::size_t field : {24u, 32u}) {
            std::uint16_t image = Be16(appInfo + field);
            if (image != 0 && (image >= count || kinds[image] != 12))
                Problem("AppInfo image field " + std::to_string(field) + " names no image record");
        }
        std::uint16_t fonts = Be16(appInfo + 38);
        if (fonts != 0) {
            if (fonts >= count || Size(fonts) < 1 || Size(fonts) < 1 + 92u * file[Begin(fonts)])
                Problem("font table record missing or short");
            else
                fontCount = file[Begin(fonts)];
        }
    }
    int fontCount = 0;

    void Target(std::size_t entry, std::uint16_t target, std::initializer_list<int> allowed,
                const char* what) {
        bool ok = target < count && std::find(allowed.begin(), allowed.end(), kinds[target]) != allowed.end();
        if (!ok)
            Problem(std::string(what) + " in entry " + std::to_string(entry) + " names record " +
                    std::to_string(target) + " of the wrong kind");
    }

    void Markup(std::size_t entry) {
        std::size_t begin = Begin(entry), end = End(entry);
        if (end - begin < 10) {
            Problem("entry " + std::to_string(entry) + " shorter than its header");
            return;
        }
        std::size_t titleAt = begin + Be16(begin + 6);
        EntryContent& content = report.entryContent[entry];
        if (!StringAt(begin, end, titleAt, &content.title))
            Problem("entry " + std::to_string(entry) + " title not inside the record");
        std::size_t paragraphs = Be16(begin + 8), p = begin + 10;
        bool nonAscii = false;
        for (std::size_t n = 0; n < paragraphs; ++n) {
            bool bodyLink = false;
            while (p < end && file[p] < 0x80) {
                int type = file[p] & 0x0F, length = (file[p] >> 4) & 7;
                if (length == 0 || p + std::size_t(length) > end) {
                    Problem("bad element length in entry " + std::to_string(entry));
                    return;
                }
                ++report.elements[type];
                ++content.elements[type];
                if (type >= 5 && type <= 7) {
                    bodyLink = true;
                    if (length != 1 || p + 1 >= end || file[p + 1] < 0x80)
                        Problem("phone/web/e-mail element not last in entry " + std::to_string(entry));
                }
                if (type == 10) {
                    int kind = file[p + 1];
                    std::uint16_t target = Be16(p + 2);
                    ++report.recordLinks[kind];
                    content.recordLinks.push_back({kind, target});
                    if (kind <= 1)
                        Target(entry, target, {3, 14}, "lookup link");
                    else if (kind == 2)
                        Target(entry, target, {3}, "record link");
                    else if (kind == 3)
                        Target(entry, target, {1, 2}, "category link");
                }
                p += std::size_t(length);
            }
            if (p >= end) {
                Problem("paragraph header missing in entry " + std::to_string(entry));
                return;
            }
            int style = file[p] & 0x3F;
            if (file[p] & 0x40)
                ++report.continuedRows;
            ++p;
            if (style == 63) {
                if (p + 2 > end) {
                    Problem("picture index cut off in entry " + std::to_string(entry));
                    return;
                }
                Target(entry, Be16(p), {12}, "picture");
                ++report.pictures;
                content.pictures.push_back(Be16(p));
                p += 2;
                continue;
            }
            if (style < 62 &&
                std::find(content.fonts.begin(), content.fonts.end(), style) == content.fonts.end())
                content.fonts.push_back(style);
            if (style == 62)
                ++report.hiddenParagraphs;
            else if (std::find(report.fontsUsed.begin(), report.fontsUsed.end(), style) ==
                     report.fontsUsed.end())
                report.fontsUsed.push_back(style);
            if (style < 62 && fontCount > 0 && style >= fontCount)
                Problem("font " + std::to_string(style) + " beyond the table in entry " +
                        std::to_string(entry));
            std::size_t textStart = p;
            while (p < end && file[p] != 0) {
                if (file[p] == 0x0A)
                    ++report.lineBreaks;
                if (file[p] >= 0x80)
                    nonAscii = true;
                ++p;
            }
            if (p >= end) {
                Problem("paragraph text without its NUL in entry " + std::to_string(entry));
                return;
            }
            if (bodyLink) {
                std::string text(file.begin() + textStart, file.begin() + p);
                if (text.empty() || text[0] == '-' ||
                    std::any_of(text.begin(), text.end(), [](char c) { return std::uint8_t(c) >= 0x80; }))
                    Problem("link text '" + text + "' in entry " + std::to_string(entry));
            }
            ++p;
        }
        if (titleAt != p && titleAt > p)
            Problem("markup of entry " + std::to_string(entry) + " does not end at its title");
        if (nonAscii)
            ++report.nonAsciiEntries;
    }

    // Walks the chain of `first` under `parent`, depth-first.
    void Chain(std::uint16_t first, std::uint16_t parent, std::size_t depth, std::set<std::size_t>& seen) {
        std::size_t steps = 0;
        for (std::uint16_t i = first; i != 0xFFFF;) {
            if (i >= count) {
                Problem("index " + std::to_string(i) + " past the record list");
                return;
            }
            if (!seen.insert(i).second || ++steps > count) {
                Problem("record " + std::to_string(i) + " reached twice (cycle or shared child)");
                return;
            }
            if (parent != 0xFFFF)
                report.chains[parent].push_back(i);
            std::size_t begin = Begin(i);
            if (Size(i) < 8) {
                Problem("record " + std::to_string(i) + " shorter than its header");
                return;
            }
            if (Be16(begin) != parent)
                Problem("record " + std::to_string(i) + " has parent " + std::to_string(Be16(begin)) +
                        ", expected " + std::to_string(parent));
            int kind = kinds[i];
            if (kind == 3) {
                if (parent == 0xFFFF || kinds[parent] != 2)
                    Problem("entry " + std::to_string(i) + " not under a leaf category");
                ++report.entries;
                report.maxDepth = std::max(report.maxDepth, depth);
                Markup(i);
            } else if (kind == 1 || kind == 2) {
                if (parent != 0xFFFF && kinds[parent] != 1)
                    Problem("category " + std::to_string(i) + " under a leaf category");
                if (!StringAt(begin, End(i), begin + 8))
                    Problem("category " + std::to_string(i) + " title without NUL");
                ++report.categories;
                std::uint16_t child = Be16(begin + 6);
                if (child != 0)
                    Chain(child, i, depth + 1, seen);
            } else {
                Problem("record " + std::to_string(i) + " of kind " + std::to_string(kind) + " in the tree");
            }
            i = Be16(begin + 2);
        }
    }
};

} // namespace

std::string Report::Text() const {
    std::string s;
    for (const std::string& p : problems)
        s += p + "\n";
    return s;
}

Report Check(const std::vector<std::uint8_t>& file) {
    Report report;
    Reader reader(file, report);
    if (!reader.Container())
        return report;
    reader.AppInfo();
    if (reader.count == 0 || !reader.IsCategory(0)) {
        report.problems.push_back("record 0 is not a category");
        return report;
    }
    std::set<std::size_t> seen;
    reader.Chain(0, 0xFFFF, 0, seen);
    for (std::size_t i = 0; i < reader.count; ++i)
        if (reader.kinds[i] >= 1 && reader.kinds[i] <= 3 && !seen.count(i))
            report.problems.push_back("record " + std::to_string(i) + " not reachable from record 0");
    return report;
}

} // namespace tree_check
