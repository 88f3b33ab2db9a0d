#include "platform/kernel/Unicode.h"

#include <array>

namespace plat {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one scalar value at s[i]; on a malformed sequence returns false and
// advances i past the bytes that belong to it (at least one).
bool DecodeOne(std::string_view s, std::size_t& i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        out = b0;
        ++i;
        return true;
    }
    int extra;
    char32_t cp;
    char32_t min;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return false;
    }
    std::size_t j = i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
        if (j >= s.size())
            break;
        const auto b = static_cast<unsigned char>(s[j]);
        if ((b & 0xC0) != 0x80)
            break;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (j - i != std::size_t(extra) + 1) {
        i = j;
        return false;
    }
    i = j;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    out = cp;
    return true;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(char16_t(cp));
    } else {
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    }
}

// Windows-1252 bytes 0x80..0x9F; 0 marks the five unassigned ones.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

std::optional<std::u16string> Utf8ToUtf16Strict(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp;
        if (!DecodeOne(utf8, i, cp))
            return std::nullopt;
        AppendUtf16(out, cp);
    }
    return out;
}

std::u16string Utf8ToUtf16Lenient(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp;
        AppendUtf16(out, DecodeOne(utf8, i, cp) ? cp : kReplacement);
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

char16_t AnsiToUtf16(unsigned char b) {
    if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0)
        return kCp1252High[b - 0x80];
    return char16_t(b);
}

std::u16string AnsiToUtf16(std::string_view ansi) {
    std::u16string out;
    out.reserve(ansi.size());
    for (char ch : ansi)
        out.push_back(AnsiToUtf16(static_cast<unsigned char>(ch)));
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t cp;
        if (!DecodeOne(bytes, i, cp))
            return false;
    }
    return true;
}

std::u16string DatabaseText(std::string_view bytes) {
    if (auto text = Utf8ToUtf16Strict(bytes))
        return *std::move(text);
    return AnsiToUtf16(bytes);
}

std::string Utf16ToAnsi(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    for (char16_t c : utf16) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(char(c));
            continue;
        }
        char mapped = '?';
        for (std::size_t k = 0; k < kCp1252High.size(); ++k) {
            if (kCp1252High[k] == c) {
                mapped = char(0x80 + k);
                break;
            }
        }
        if (c >= 0x80 && c <= 0x9F && kCp1252High[c - 0x80] == 0)
            mapped = char(c);
        out.push_back(mapped);
    }
    return out;
}

char16_t FoldCase(char16_t c) {
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 32);
    return c;
}

bool EqualsIgnoreCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i]))
            return false;
    }
    return true;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::u16string Format(std::u16string_view fmt, std::initializer_list<FormatArg> args) {
    std::u16string out;
    auto next = args.begin();
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != u'%') {
            out.push_back(fmt[i]);
            continue;
        }
        const std::size_t start = i;
        ++i;
        if (i < fmt.size() && fmt[i] == u'%') {
            out.push_back(u'%');
            continue;
        }
        bool left = false, zero = false;
        for (; i < fmt.size() && (fmt[i] == u'-' || fmt[i] == u'0'); ++i)
            (fmt[i] == u'-' ? left : zero) = true;
        std::size_t width = 0;
        for (; i < fmt.size() && fmt[i] >= u'0' && fmt[i] <= u'9'; ++i)
            width = std::min<std::size_t>(width * 10 + (fmt[i] - u'0'), 4096);
        // Length modifiers carry no meaning here: every argument knows its width.
        while (i < fmt.size() && (fmt[i] == u'l' || fmt[i] == u'h' || fmt[i] == u'w'))
            ++i;
        if (i >= fmt.size()) {
            out.append(fmt.substr(start));
            break;
        }
        const char16_t conv = fmt[i];
        std::u16string piece;
        const bool known = conv == u's' || conv == u'S' || conv == u'd' || conv == u'i' || conv == u'u' ||
                           conv == u'x' || conv == u'X' || conv == u'c';
        if (!known) {
            out.append(fmt.substr(start, i - start + 1));
            continue;
        }
        if (next == args.end())
            continue;
        const FormatArg& arg = *next++;
        bool numeric = false;
        switch (conv) {
        case u's':
        case u'S':
            if (arg.kind == FormatArg::Kind::Text)
                piece.assign(arg.text);
            break;
        case u'c':
            piece.push_back(char16_t(arg.number));
            break;
        default: {
            numeric = true;
            std::int64_t v = arg.kind == FormatArg::Kind::Text ? 0 : arg.number;
            bool negative = false;
            std::uint64_t mag;
            if (conv == u'd' || conv == u'i') {
                negative = v < 0;
                mag = negative ? std::uint64_t(-(v + 1)) + 1 : std::uint64_t(v);
            } else {
                mag = std::uint64_t(v) & 0xFFFFFFFFull;
                if (arg.kind == FormatArg::Kind::Signed && v < 0)
                    mag = std::uint32_t(std::int32_t(v));
            }
            const unsigned base = (conv == u'x' || conv == u'X') ? 16 : 10;
            const char* digits = conv == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            std::u16string rev;
            do {
                rev.push_back(char16_t(digits[mag % base]));
                mag /= base;
            } while (mag);
            if (zero && !left && width > rev.size() + (negative ? 1 : 0))
                rev.append(width - rev.size() - (negative ? 1 : 0), u'0');
            if (negative)
                rev.push_back(u'-');
            piece.assign(rev.rbegin(), rev.rend());
            break;
        }
        }
        if (piece.size() < width) {
            const std::size_t pad = width - piece.size();
            if (left)
                piece.append(pad, u' ');
            else
                piece.insert(0, pad, (zero && numeric) ? u'0' : u' ');
        }
        out.append(piece);
    }
    return out;
}

std::u16string Widen(std::string_view utf8) {
    return Utf8ToUtf16Lenient(utf8);
}

} // namespace plat
