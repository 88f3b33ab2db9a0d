#include "platform/kernel/RegFile.h"

#include "platform/kernel/File.h"
#include "platform/kernel/Unicode.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace fs = std::filesystem;

namespace {

constexpr DWORD kRegSz = 1;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// 1 to 8 hex digits, nothing else.
std::optional<DWORD> ParseHexNumber(std::string_view s) {
    if (s.empty() || s.size() > 8)
        return std::nullopt;
    DWORD v = 0;
    for (char c : s) {
        const int d = HexDigitValue(c);
        if (d < 0)
            return std::nullopt;
        v = (v << 4) | DWORD(d);
    }
    return v;
}

// A quoted text at the start of s with the escapes \\ and \"; advances s
// past the closing quote.
std::optional<std::u16string> ParseQuoted(std::string_view& s) {
    if (s.empty() || s.front() != '"')
        return std::nullopt;
    // Most texts are plain ASCII without escapes: widened as they stand.
    std::size_t plain = 1;
    while (plain < s.size() && s[plain] != '"' && s[plain] != '\\' &&
           static_cast<unsigned char>(s[plain]) < 0x80)
        ++plain;
    if (plain < s.size() && s[plain] == '"') {
        std::u16string text(s.begin() + 1, s.begin() + std::ptrdiff_t(plain));
        s.remove_prefix(plain + 1);
        return text;
    }
    std::string out(s.substr(1, plain - 1));
    std::size_t i = plain;
    for (;; ++i) {
        if (i >= s.size())
            return std::nullopt;
        const char c = s[i];
        if (c == '"')
            break;
        if (c == '\\') {
            if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"'))
                return std::nullopt;
            out += s[++i];
            continue;
        }
        out += c;
    }
    s.remove_prefix(i + 1);
    return Utf8ToUtf16Strict(out);
}

std::string Quote(std::u16string_view text) {
    std::string out = "\"";
    for (char c : Utf16ToUtf8(text)) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// The text of REG_SZ data when "name"="text" gives back exactly these bytes.
std::optional<std::u16string> RepresentableText(const std::vector<BYTE>& data) {
    if (data.size() < 2 || data.size() % 2 != 0)
        return std::nullopt;
    std::u16string text;
    const std::size_t units = data.size() / 2;
    for (std::size_t i = 0; i + 1 < units; ++i) {
        const char16_t c = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
        if (c == 0 || c == u'\r' || c == u'\n')
            return std::nullopt;
        text += c;
    }
    if (data[data.size() - 2] != 0 || data[data.size() - 1] != 0)
        return std::nullopt;
    if (Utf8ToUtf16Strict(Utf16ToUtf8(text)) != text)
        return std::nullopt; // unpaired surrogates
    return text;
}

std::size_t PathHash(std::u16string_view path) {
    std::size_t h = 14695981039346656037ull;
    for (char16_t c : path)
        h = (h ^ FoldCase(c)) * 1099511628211ull;
    return h;
}

std::size_t NameHash(std::u16string_view name) {
    return std::hash<std::u16string_view>{}(name);
}

} // namespace

std::vector<BYTE> RegTextData(std::u16string_view text) {
    std::vector<BYTE> data;
    data.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        data.push_back(BYTE(c & 0xFF));
        data.push_back(BYTE(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    return data;
}

std::optional<std::u16string> NormaliseKeyPath(std::u16string_view path) {
    while (!path.empty() && path.front() == u'\\')
        path.remove_prefix(1);
    while (!path.empty() && path.back() == u'\\')
        path.remove_suffix(1);
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char16_t c = path[i];
        if (c < 0x20 || (c == u'\\' && i + 1 < path.size() && path[i + 1] == u'\\'))
            return std::nullopt;
    }
    return std::u16string(path);
}

bool KeyPathsEqual(std::u16string_view a, std::u16string_view b) {
    return EqualsIgnoreCase(a, b);
}

template<class Equal>
std::optional<std::size_t> RegFile::NameIndex::Find(std::size_t hash, Equal equal) const {
    if (slots.empty())
        return std::nullopt;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = std::uint32_t(hash) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots[i];
        if (slot.position == 0)
            return std::nullopt;
        if (slot.hash == std::uint32_t(hash) && equal(slot.position - 1))
            return slot.position - 1;
    }
}

template<class Equal>
std::optional<std::size_t> RegFile::NameIndex::FindOrAdd(std::size_t hash, std::size_t position,
                                                         Equal equal) {
    // At most half full, so that every probe ends soon at an empty slot.
    if (2 * (used + 1) > slots.size())
        Grow();
    const std::size_t mask = slots.size() - 1;
    std::size_t i = std::uint32_t(hash) & mask;
    for (; slots[i].position; i = (i + 1) & mask)
        if (slots[i].hash == std::uint32_t(hash) && equal(slots[i].position - 1))
            return slots[i].position - 1;
    slots[i] = Slot{std::uint32_t(hash), std::uint32_t(position + 1)};
    ++used;
    return std::nullopt;
}

void RegFile::NameIndex::Grow() {
    std::vector<Slot> old = std::move(slots);
    slots.assign(std::max<std::size_t>(16, 2 * old.size()), Slot{});
    const std::size_t mask = slots.size() - 1;
    // Only the low bits of the hash pick a slot; they are all kept.
    for (const Slot& slot : old) {
        if (!slot.position)
            continue;
        std::size_t i = slot.hash & mask;
        while (slots[i].position)
            i = (i + 1) & mask;
        slots[i] = slot;
    }
}

RegFile::RegFile(std::u16string root) : rootName(std::move(root)) {
    AddRawLine("REGEDIT4");
    AddRawLine("");
}

void RegFile::AddRawLine(std::string_view text) {
    const std::size_t offset = source.size();
    source += text;
    physical.push_back(Span{offset, text.size()});
    Line line;
    line.rawFirst = physical.size() - 1;
    line.rawCount = 1;
    lines.push_back(line);
}

std::optional<std::size_t> RegFile::FindExactKey(std::u16string_view path) const {
    return keyIndex.Find(PathHash(path), [&](std::size_t k) { return KeyPathsEqual(keys[k].path, path); });
}

std::size_t RegFile::NewKey(std::u16string_view path) {
    keys.push_back(Key{std::u16string(path), {}, {}, {}});
    keyIndex.FindOrAdd(PathHash(path), keys.size() - 1, [](std::size_t) { return false; });
    return keys.size() - 1;
}

std::optional<std::size_t> RegFile::FindKey(std::u16string_view path) {
    if (auto k = FindExactKey(path))
        return k;
    bool implied = path.empty() && !keys.empty();
    for (const Key& k : keys) {
        if (implied)
            break;
        implied = k.path.size() > path.size() && k.path[path.size()] == u'\\' &&
                  KeyPathsEqual(std::u16string_view(k.path).substr(0, path.size()), path);
    }
    if (!implied && !path.empty())
        return std::nullopt;
    // A parent of a section, or the root: it exists without a section of its own.
    return NewKey(path);
}

std::size_t RegFile::AddKey(std::u16string_view path) {
    std::size_t key;
    if (auto k = FindExactKey(path))
        key = *k;
    else
        key = NewKey(path);
    if (!lines.empty() && !(lines.back().rawCount == 1 && Trim(Physical(lines.back().rawFirst)).empty()))
        AddRawLine("");
    Line header;
    header.key = int(key);
    header.dirty = true;
    lines.push_back(header);
    return key;
}

const RegFile::Value* RegFile::FindValue(std::size_t key, std::u16string_view name) const {
    const Key& k = keys[key];
    const auto found =
        k.valueIndex.Find(NameHash(name), [&](std::size_t v) { return k.values[v].name == name; });
    return found ? &k.values[*found] : nullptr;
}

void RegFile::SetValue(std::size_t key, std::u16string_view name, DWORD type, std::vector<BYTE> data) {
    Key& k = keys[key];
    const std::size_t hash = NameHash(name);
    if (const auto found = k.valueIndex.Find(hash, [&](std::size_t v) { return k.values[v].name == name; })) {
        k.values[*found].type = type;
        k.values[*found].data = std::move(data);
        lines[k.valueLine[*found]].dirty = true;
        return;
    }
    k.valueIndex.FindOrAdd(hash, k.values.size(), [](std::size_t) { return false; });
    k.values.push_back(Value{std::u16string(name), type, std::move(data)});
    k.valueLine.push_back(0); // set below
    Line line;
    line.key = int(key);
    line.value = int(k.values.size() - 1);
    line.dirty = true;
    std::optional<std::size_t> last;
    for (std::size_t i = lines.size(); i-- > 0 && !last;)
        if (lines[i].key == int(key))
            last = i;
    if (!last) {
        AddKey(keys[key].path);
        last = lines.size() - 1;
    }
    const std::size_t at = *last + 1;
    // Lines after the new one move down by one; at the end there are none.
    if (at < lines.size())
        for (Key& other : keys)
            for (std::size_t& l : other.valueLine)
                if (l >= at)
                    ++l;
    lines.insert(lines.begin() + std::ptrdiff_t(at), line);
    keys[key].valueLine.back() = at;
}

std::size_t RegFile::ParseValue(std::size_t key, std::size_t at) {
    std::string_view s = Trim(Physical(at));
    std::u16string name;
    if (!s.empty() && s.front() == '@') {
        s.remove_prefix(1);
    } else {
        auto quoted = ParseQuoted(s);
        if (!quoted)
            return 0;
        name = std::move(*quoted);
    }
    const std::size_t hash = NameHash(name);
    keys[key].valueIndex.Prefetch(hash);
    s = Trim(s);
    if (s.empty() || s.front() != '=')
        return 0;
    s = Trim(s.substr(1));

    DWORD type;
    std::vector<BYTE> data;
    std::size_t used = 1;
    if (!s.empty() && s.front() == '"') {
        auto text = ParseQuoted(s);
        if (!text || !Trim(s).empty())
            return 0;
        type = kRegSz;
        data = RegTextData(*text);
    } else if (s.substr(0, 6) == "dword:") {
        auto v = ParseHexNumber(Trim(s.substr(6)));
        if (!v)
            return 0;
        type = kRegDword;
        data = {BYTE(*v), BYTE(*v >> 8), BYTE(*v >> 16), BYTE(*v >> 24)};
    } else if (s.substr(0, 3) == "hex") {
        s.remove_prefix(3);
        type = kRegBinary;
        if (!s.empty() && s.front() == '(') {
            const std::size_t close = s.find(')');
            if (close == std::string_view::npos)
                return 0;
            auto t = ParseHexNumber(s.substr(1, close - 1));
            if (!t)
                return 0;
            type = *t;
            s.remove_prefix(close + 1);
        }
        if (s.empty() || s.front() != ':')
            return 0;
        s.remove_prefix(1);
        // Bytes "xx,xx," with "\" at the end of a line continuing on the next.
        std::string joined;
        std::string_view list = Trim(s);
        if (!list.empty() && list.back() == '\\') {
            for (;;) {
                std::string_view part = Trim(s);
                if (part.empty() || part.back() != '\\') {
                    joined += part;
                    break;
                }
                part.remove_suffix(1);
                joined += part;
                if (at + used >= physical.size())
                    return 0;
                s = Physical(at + used++);
            }
            list = joined;
        }
        data.reserve(list.size() / 3 + 1);
        std::string_view rest = list;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view token = Trim(rest.substr(0, comma));
            const bool last = comma == std::string_view::npos;
            if (token.empty()) {
                if (!last || !data.empty())
                    return 0;
                break;
            }
            auto byte = ParseHexNumber(token);
            if (token.size() > 2 || !byte)
                return 0;
            data.push_back(BYTE(*byte));
            if (last)
                break;
            rest.remove_prefix(comma + 1);
            if (Trim(rest).empty())
                break; // a trailing comma
        }
    } else {
        return 0;
    }

    Line line;
    line.rawFirst = at;
    line.rawCount = used;
    line.key = int(key);
    Key& k = keys[key];
    const auto found = k.valueIndex.FindOrAdd(hash, k.values.size(),
                                              [&](std::size_t v) { return k.values[v].name == name; });
    std::size_t index;
    if (!found) {
        index = k.values.size();
        k.values.push_back(Value{std::move(name), type, std::move(data)});
        k.valueLine.push_back(lines.size());
    } else {
        index = *found;
        k.values[index].type = type;
        k.values[index].data = std::move(data);
        // The earlier line no longer says what the value is.
        Line& earlier = lines[k.valueLine[index]];
        earlier.key = -1;
        earlier.value = -1;
        earlier.unread = true;
        k.valueLine[index] = lines.size();
    }
    line.value = int(index);
    lines.push_back(line);
    return used;
}

void RegFile::Parse(std::string_view text) {
    keys.clear();
    keyIndex.Clear();
    lines.clear();
    physical.clear();
    crlf = false;
    bom = text.substr(0, 3) == "\xEF\xBB\xBF";
    if (bom)
        text.remove_prefix(3);
    source.assign(text);
    std::size_t lineEnds = 0;
    for (const char *p = source.data(), *end = p + source.size();
         (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)))) != nullptr; ++p)
        ++lineEnds;
    physical.reserve(lineEnds + 1);
    // The first line decides the line ends; a stray '\r' elsewhere stays in its line.
    for (std::size_t from = 0; from < source.size();) {
        const std::size_t nl = source.find('\n', from);
        std::size_t length = (nl == std::string::npos ? source.size() : nl) - from;
        if (physical.empty())
            crlf = nl != std::string::npos && length > 0 && source[from + length - 1] == '\r';
        if (crlf && length > 0 && source[from + length - 1] == '\r')
            --length;
        physical.push_back(Span{from, length});
        if (nl == std::string::npos)
            break;
        from = nl + 1;
    }
    lines.reserve(physical.size());
    const std::u16string prefix = rootName + u"\\";
    int current = -1;
    bool foreign = false;
    for (std::size_t at = 0; at < physical.size();) {
        const std::string_view t = Trim(Physical(at));
        Line raw;
        raw.rawFirst = at;
        raw.rawCount = 1;
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            current = -1;
            foreign = true;
            auto inner = Utf8ToUtf16Strict(t.substr(1, t.size() - 2));
            std::optional<std::u16string> path;
            if (inner && EqualsIgnoreCase(*inner, rootName))
                path = u"";
            else if (inner && inner->size() > prefix.size() &&
                     EqualsIgnoreCase(std::u16string_view(*inner).substr(0, prefix.size()), prefix))
                path = NormaliseKeyPath(std::u16string_view(*inner).substr(prefix.size()));
            if (path) {
                auto k = FindExactKey(*path);
                current = int(k ? *k : NewKey(*path));
                foreign = false;
                raw.key = current;
            }
            lines.push_back(raw);
            ++at;
            continue;
        }
        if (current >= 0 && !t.empty() && (t.front() == '"' || t.front() == '@')) {
            if (std::size_t used = ParseValue(std::size_t(current), at)) {
                at += used;
                continue;
            }
        }
        const bool harmless = t.empty() || t.front() == ';' || t.front() == '#' || foreign ||
                              (at == 0 && (t == "REGEDIT4" || t.starts_with("Windows Registry Editor")));
        raw.unread = !harmless;
        lines.push_back(raw);
        ++at;
    }
    if (lines.empty()) {
        *this = RegFile(rootName);
    }
}

std::string RegFile::HeaderText(const Key& key) const {
    std::u16string inner = rootName;
    if (!key.path.empty())
        inner += u"\\" + key.path;
    return "[" + Utf16ToUtf8(inner) + "]";
}

std::string RegFile::ValueText(const Value& value) const {
    std::string out = value.name.empty() ? std::string("@") : Quote(value.name);
    out += '=';
    if (value.type == kRegSz) {
        if (auto text = RepresentableText(value.data))
            return out + Quote(*text);
    }
    if (value.type == kRegDword && value.data.size() == 4) {
        char buf[16];
        const DWORD v = DWORD(value.data[0]) | (DWORD(value.data[1]) << 8) | (DWORD(value.data[2]) << 16) |
                        (DWORD(value.data[3]) << 24);
        std::snprintf(buf, sizeof buf, "dword:%08x", unsigned(v));
        return out + buf;
    }
    if (value.type == kRegBinary) {
        out += "hex:";
    } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", unsigned(value.type));
        out += buf;
    }
    // Wrapped as an editor would, so that a long value stays readable.
    std::size_t lineStart = 0;
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        std::string piece{digits[value.data[i] >> 4], digits[value.data[i] & 15]};
        if (i + 1 < value.data.size())
            piece += ',';
        if (out.size() - lineStart + piece.size() > 78) {
            out += "\\\n  ";
            lineStart = out.size() - 2;
        }
        out += piece;
    }
    return out;
}

std::string RegFile::Serialize() const {
    const char* eol = crlf ? "\r\n" : "\n";
    std::string out = bom ? "\xEF\xBB\xBF" : "";
    out.reserve(source.size() + physical.size() * 2 + 16);
    auto emit = [&](std::string_view text) {
        // Generated text separates its physical lines with '\n'.
        for (;;) {
            const std::size_t nl = text.find('\n');
            out += text.substr(0, nl);
            out += eol;
            if (nl == std::string_view::npos)
                break;
            text.remove_prefix(nl + 1);
        }
    };
    for (const Line& l : lines) {
        if (l.dirty && l.key >= 0 && l.value < 0) {
            emit(HeaderText(keys[std::size_t(l.key)]));
        } else if (l.dirty && l.key >= 0) {
            emit(ValueText(keys[std::size_t(l.key)].values[std::size_t(l.value)]));
        } else {
            for (std::size_t i = l.rawFirst; i < l.rawFirst + l.rawCount; ++i) {
                out += Physical(i);
                out += eol;
            }
        }
    }
    return out;
}

std::size_t RegFile::UnreadLineCount() const {
    std::size_t n = 0;
    for (const Line& l : lines)
        if (l.unread)
            n += l.rawCount;
    return n;
}

int ReadWholeFile(const fs::path& path, std::size_t maxBytes, std::string& out) {
    out.clear();
    const int fd = OpenRegularFile(path);
    if (fd < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    if (std::uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        return EFBIG;
    }
    out.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    // The file may change size under us: read what is there, never more than the cap.
    for (;;) {
        if (got == out.size()) {
            if (out.size() >= maxBytes)
                break;
            out.resize(std::min(maxBytes, out.size() + 4096));
        }
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            out.clear();
            return e;
        }
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    out.resize(got);
    ::close(fd);
    return 0;
}

namespace {

int MakeFolders(const fs::path& folder) {
    if (folder.empty())
        return 0;
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    if (folder.has_parent_path() && folder.parent_path() != folder)
        if (int e = MakeFolders(folder.parent_path()))
            return e;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        bytes.remove_prefix(std::size_t(n));
    }
    return 0;
}

bool IsTemporaryOf(const std::string& name, const std::string& prefix) {
    return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0;
}

// Where a save of `path` goes: through symbolic links, also a dangling one
// (its target is made), so that a settings file linked from elsewhere stays
// linked.
std::optional<fs::path> FollowLinks(fs::path path, int& error) {
    for (int hops = 0;; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec)))
            return path;
        if (hops == 40) {
            error = ELOOP;
            return std::nullopt;
        }
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) {
            error = ec.value();
            return std::nullopt;
        }
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
}

} // namespace

void RemoveAbandonedTemporaries(const fs::path& requested) {
    int error = 0;
    const std::optional<fs::path> path = FollowLinks(requested, error);
    if (!path)
        return;
    const std::string prefix = "." + path->filename().string() + ".";
    const fs::path folder = path->parent_path().empty() ? fs::path(".") : path->parent_path();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path temp = it->path();
        if (!IsTemporaryOf(temp.filename().string(), prefix))
            continue;
        const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat st {};
        // A writer holds its temporary locked until the rename: one that can
        // be locked was left by a writer that is gone.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(temp.c_str());
        ::close(fd);
    }
}

int ReplaceFileAtomically(const fs::path& requested, std::string_view bytes) {
    int e = 0;
    const std::optional<fs::path> followed = FollowLinks(requested, e);
    if (!followed)
        return e;
    const fs::path path = *followed;
    const fs::path folder = path.parent_path();
    if (int made = MakeFolders(folder))
        return made;

    // Locked from its creation to its rename (see RemoveAbandonedTemporaries);
    // one removed by a clean-up before the lock was taken is made again.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
        fd = ::mkstemp(temp.data());
        if (fd < 0)
            return errno;
        struct stat st {};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0) {
            e = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return e;
        }
        if (st.st_nlink == 0) {
            ::close(fd);
            fd = -1;
            if (attempt == 8)
                return EAGAIN;
        }
    }
    if (::fchmod(fd, 0600) != 0)
        e = errno;
    if (!e)
        e = WriteAll(fd, bytes);
    if (!e && ::fsync(fd) != 0)
        e = errno;
    if (!e && ::rename(temp.c_str(), path.c_str()) != 0)
        e = errno;
    if (e)
        ::unlink(temp.c_str());
    if (::close(fd) != 0 && !e)
        e = errno;
    if (e)
        return e;
    // The rename is durable once the folder is; a folder that cannot be
    // synced (some file systems refuse) still holds a whole file.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

} // namespace plat
