#include "authoring/SourceMarkup.h"

#include <charconv>
#include <cstdio>

namespace authoring {

namespace {

using Style = SourceParagraph::Style;
using Type = SourceElement::Type;

constexpr std::uint8_t kMaxFont = 61;

// Characters written as they stand; the others as \xHH escapes of their
// bytes, so that no editor drops, folds or reads them as line ends.
bool Printable(char32_t cp) {
    return cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp <= 0x9F) && cp != 0x2028 && cp != 0x2029 &&
           cp != 0xFEFF;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void AppendHexEscape(std::string& out, std::uint8_t b) {
    char buffer[5];
    std::snprintf(buffer, sizeof buffer, "\\x%02X", b);
    out += buffer;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Editors drop spaces at the end of a line: the last one is written escaped.
void ProtectLineEnd(std::string& out) {
    if (!out.empty() && out.back() == ' ') {
        out.pop_back();
        out += "\\x20";
    }
}

enum class TextForm { Body, Note };

// One character (or one byte that is none) of database text at `at`.
std::size_t AppendTextChar(std::string& out, const Bytes& text, std::size_t at, std::uint8_t charset,
                           TextForm form) {
    const std::uint8_t b = text[at];
    auto special = [&](char32_t cp) {
        if (cp == '\\') {
            out += "\\\\";
            return true;
        }
        if (form == TextForm::Body && (cp == '{' || cp == '}')) {
            out += '\\';
            out += char(cp);
            return true;
        }
        return false;
    };
    if (charset != 0) {
        if (!Printable(b))
            AppendHexEscape(out, b);
        else if (!special(b))
            AppendUtf8(out, b);
        return 1;
    }
    char32_t cp = 0;
    const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
    const std::size_t length = Utf8SequenceAt(view, at, cp);
    if (length == 0 || !Printable(cp)) {
        AppendHexEscape(out, b);
        return 1;
    }
    if (!special(cp))
        out.append(view.substr(at, length));
    return length;
}

// Body text: a line break is a line end of the file only between two
// characters that are not line breaks, so that no line of a block is empty;
// the others are written \n.
void AppendBodyText(std::string& out, const Bytes& text, std::uint8_t charset, bool endsLine) {
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\n') {
            if (i > 0 && i + 1 < text.size() && text[i + 1] != '\n') {
                ProtectLineEnd(out);
                out += '\n';
            } else {
                out += "\\n";
            }
            ++i;
            continue;
        }
        i += AppendTextChar(out, text, i, charset, TextForm::Body);
    }
    if (endsLine)
        ProtectLineEnd(out);
}

bool NeedsQuotes(std::string_view value) {
    if (value.empty() || value[0] == '#')
        return true;
    for (char c : value)
        if (c == ' ' || c == '\t' || c == '}' || c == '{' || c == '"' || c == '\\' || c == '=')
            return true;
    return false;
}

std::string TagValue(std::string_view value) {
    if (!NeedsQuotes(value))
        return std::string(value);
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

std::string TargetText(const SourceTarget& target) {
    if (target.record)
        return "#" + std::to_string(*target.record);
    return TagValue(target.name);
}

std::string ColourText(const SourceElement& e) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", e.red, e.green, e.blue);
    return buffer;
}

std::vector<std::string> TagWords(const SourceParagraph& p, bool plus) {
    std::vector<std::string> words;
    if (plus)
        words.push_back("+");
    for (const SourceElement& e : p.elements) {
        switch (e.type) {
        case Type::Column:
            words.push_back("col=" + std::to_string(e.value));
            break;
        case Type::Right:
            words.push_back("right");
            break;
        case Type::Center:
            words.push_back("center");
            break;
        case Type::Phone:
            words.push_back("phone");
            break;
        case Type::Web:
            words.push_back("web");
            break;
        case Type::Email:
            words.push_back("email");
            break;
        case Type::Event:
            words.push_back("event");
            break;
        case Type::Color:
            words.push_back("color=" + ColourText(e));
            break;
        case Type::RecordLink: {
            const std::string target = TargetText(e.target);
            if (e.value == 0)
                words.push_back("lookup=" + target);
            else if (e.value == 2)
                words.push_back("record=" + target);
            else if (e.value == 3)
                words.push_back("category=" + target);
            else if (e.target.record)
                words.push_back("link=" + std::to_string(e.value) + ":" + target);
            else // quoted as a whole, when it needs quotes
                words.push_back("link=" + TagValue(std::to_string(e.value) + ":" + e.target.name));
            break;
        }
        case Type::Raw:
            words.push_back("raw=" + HexBytes(e.raw));
            break;
        }
    }
    if (p.style == Style::Hidden)
        words.push_back("hidden");
    else if (p.style == Style::Picture)
        words.push_back("picture=" + TargetText(p.picture));
    else if (p.font != 0)
        words.push_back("font=" + std::to_string(p.font));
    return words;
}

bool ParseNumber(std::string_view text, unsigned limit, unsigned& out) {
    if (text.empty() || text.size() > 6)
        return false;
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > limit)
        return false;
    out = value;
    return true;
}

class BodyParser {
public:
    BodyParser(const FontCharsets& c, std::vector<MarkupProblem>& p) : charsets(c), problems(p) {}

    void Block(std::string_view s, int line) {
        std::size_t pos = 0;
        bool first = true;
        for (;;) {
            SourceParagraph p;
            p.line = line;
            bool plus = false;
            if (pos < s.size() && s[pos] == '{' && !Tag(s, pos, line, p, plus))
                return; // the rest of the block is not worth reading
            p.continueRow = first ? plus : true;
            Text(s, pos, line, p);
            out.push_back(std::move(p));
            first = false;
            if (pos >= s.size())
                return;
        }
    }

    std::vector<SourceParagraph> out;

private:
    void Problem(int line, std::string message) { problems.push_back({line, std::move(message)}); }

    // A tag from its '{' through its '}', which must be on the same line.
    bool Tag(std::string_view s, std::size_t& pos, int line, SourceParagraph& p, bool& plus) {
        ++pos;
        bool styled = false;
        for (;;) {
            while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t'))
                ++pos;
            if (pos >= s.size() || s[pos] == '\n') {
                Problem(line, "a tag is not closed on its line (a '{' in text is written \\{)");
                return false;
            }
            if (s[pos] == '}') {
                ++pos;
                return true;
            }
            const std::size_t start = pos;
            while (pos < s.size() && s[pos] != ' ' && s[pos] != '\t' && s[pos] != '}' && s[pos] != '=' &&
                   s[pos] != '\n')
                ++pos;
            const std::string key(s.substr(start, pos - start));
            std::string value;
            bool hasValue = false, quoted = false;
            if (pos < s.size() && s[pos] == '=') {
                ++pos;
                hasValue = true;
                if (pos < s.size() && s[pos] == '"') {
                    quoted = true;
                    ++pos;
                    for (;;) {
                        if (pos >= s.size() || s[pos] == '\n') {
                            Problem(line, "a quoted value is not closed");
                            return false;
                        }
                        if (s[pos] == '"') {
                            ++pos;
                            break;
                        }
                        if (s[pos] == '\\' && pos + 1 < s.size() && (s[pos + 1] == '"' || s[pos + 1] == '\\'))
                            ++pos;
                        value += s[pos++];
                    }
                } else {
                    const std::size_t v = pos;
                    while (pos < s.size() && s[pos] != ' ' && s[pos] != '\t' && s[pos] != '}' &&
                           s[pos] != '\n')
                        ++pos;
                    value = std::string(s.substr(v, pos - v));
                }
            }
            Word(key, value, hasValue, quoted, line, p, plus, styled);
        }
    }

    bool Target(const std::string& value, bool quoted, int line, const std::string& key,
                SourceTarget& target) {
        if (value.empty()) {
            Problem(line, "'" + key + "' needs a target");
            return false;
        }
        if (!quoted && value[0] == '#') {
            unsigned n = 0;
            if (!ParseNumber(std::string_view(value).substr(1), 0xFFFF, n)) {
                Problem(line, "'" + value + "' is no record number (#0 to #65535)");
                return false;
            }
            target.record = std::uint16_t(n);
            return true;
        }
        target.name = value;
        return true;
    }

    void Word(const std::string& key, const std::string& value, bool hasValue, bool quoted, int line,
              SourceParagraph& p, bool& plus, bool& styled) {
        static const struct {
            const char* word;
            Type type;
        } kFlags[] = {{"right", Type::Right}, {"center", Type::Center}, {"phone", Type::Phone},
                      {"web", Type::Web},     {"email", Type::Email},   {"event", Type::Event}};
        static const struct {
            const char* word;
            std::uint8_t kind;
        } kLinks[] = {{"lookup", 0}, {"footnote", 0}, {"record", 2}, {"category", 3}};

        auto setStyle = [&](Style style) {
            if (styled)
                Problem(line, "a paragraph has one of font, hidden and picture");
            styled = true;
            p.style = style;
        };
        auto noValue = [&] {
            if (hasValue)
                Problem(line, "'" + key + "' takes no value");
        };
        auto needValue = [&] {
            if (!hasValue)
                Problem(line, "'" + key + "' needs a value (" + key + "=...)");
            return hasValue;
        };

        if (key == "+") {
            noValue();
            plus = true;
            return;
        }
        for (const auto& f : kFlags)
            if (key == f.word) {
                noValue();
                SourceElement e;
                e.type = f.type;
                p.elements.push_back(e);
                return;
            }
        for (const auto& l : kLinks)
            if (key == l.word) {
                SourceElement e;
                e.type = Type::RecordLink;
                e.value = l.kind;
                if (needValue() && Target(value, quoted, line, key, e.target))
                    p.elements.push_back(e);
                return;
            }
        if (key == "hidden") {
            noValue();
            setStyle(Style::Hidden);
        } else if (key == "font") {
            unsigned n = 0;
            if (!needValue())
                return;
            if (!ParseNumber(value, kMaxFont, n))
                Problem(line, "font numbers go from 0 to 61, not '" + value + "'");
            setStyle(Style::Font);
            p.font = std::uint8_t(n);
        } else if (key == "picture") {
            if (!needValue())
                return;
            setStyle(Style::Picture);
            Target(value, quoted, line, key, p.picture);
        } else if (key == "col") {
            unsigned x = 0;
            if (!needValue())
                return;
            if (!ParseNumber(value, 255, x))
                Problem(line, "a column is at 0 to 255 pixels, not '" + value + "'");
            SourceElement e;
            e.type = Type::Column;
            e.value = std::uint8_t(x);
            p.elements.push_back(e);
        } else if (key == "color") {
            if (!needValue())
                return;
            Bytes rgb;
            if (value.size() != 7 || value[0] != '#' ||
                !ParseHexBytes(std::string_view(value).substr(1), rgb)) {
                Problem(line, "a colour is written #RRGGBB, not '" + value + "'");
                return;
            }
            SourceElement e;
            e.type = Type::Color;
            e.red = rgb[0];
            e.green = rgb[1];
            e.blue = rgb[2];
            p.elements.push_back(e);
        } else if (key == "link") {
            if (!needValue())
                return;
            const std::size_t colon = value.find(':');
            unsigned kind = 0;
            SourceElement e;
            e.type = Type::RecordLink;
            if (colon == std::string::npos ||
                !ParseNumber(std::string_view(value).substr(0, colon), 255, kind)) {
                Problem(line, "a link is written link=KIND:TARGET with KIND 0 to 255, not '" + value + "'");
                return;
            }
            e.value = std::uint8_t(kind);
            if (Target(value.substr(colon + 1), quoted, line, key, e.target))
                p.elements.push_back(e);
        } else if (key == "raw") {
            Bytes bytes;
            if (!needValue())
                return;
            if (!ParseHexBytes(value, bytes) || bytes.empty()) {
                Problem(line, "raw bytes are written in pairs of hex digits, not '" + value + "'");
                return;
            }
            const std::size_t length = (bytes[0] >> 4) & 7;
            if (bytes[0] >= 0x80 || length != bytes.size()) {
                Problem(line, "a raw element starts with a tag below 80 whose length bits (" +
                                  std::to_string(length) + ") count its " + std::to_string(bytes.size()) +
                                  " bytes");
                return;
            }
            SourceElement e;
            e.type = Type::Raw;
            e.raw = std::move(bytes);
            p.elements.push_back(e);
        } else {
            Problem(line, "unknown word '" + key + "' in a tag");
        }
    }

    void Text(std::string_view s, std::size_t& pos, int& line, SourceParagraph& p) {
        const std::uint8_t charset = p.style == Style::Font ? charsets.Of(p.font) : 0;
        bool tooWide = false;
        const int start = line;
        while (pos < s.size() && s[pos] != '{') {
            const char c = s[pos];
            if (c == '\n') {
                p.text.push_back('\n');
                ++line;
                ++pos;
            } else if (c == '\\') {
                Escape(s, pos, line, p.text);
            } else {
                char32_t cp = 0;
                std::size_t length = Utf8SequenceAt(s, pos, cp);
                if (length == 0)
                    length = 1; // the file was checked; this cannot happen
                if (cp == 0) {
                    Problem(line, "a NUL character would end the paragraph");
                } else if (charset == 0) {
                    p.text.insert(p.text.end(), s.begin() + std::ptrdiff_t(pos),
                                  s.begin() + std::ptrdiff_t(pos + length));
                } else if (cp > 0xFF) {
                    if (!tooWide)
                        Problem(line, "font " + std::to_string(p.font) + " has character set " +
                                          std::to_string(charset) +
                                          ": one byte a character, so only U+0000 to U+00FF (or \\xHH)");
                    tooWide = true;
                } else {
                    p.text.push_back(std::uint8_t(cp));
                }
                pos += length;
            }
        }
        if (p.style == Style::Picture && !p.text.empty())
            Problem(start, "a picture paragraph has no text");
    }

    void Escape(std::string_view s, std::size_t& pos, int line, Bytes& text) {
        if (pos + 1 >= s.size()) {
            Problem(line, "a '\\' ends the text (write \\\\ for a backslash)");
            ++pos;
            return;
        }
        const char c = s[pos + 1];
        if (c == '\\' || c == '{' || c == '}') {
            text.push_back(std::uint8_t(c));
            pos += 2;
        } else if (c == 'n') {
            text.push_back('\n');
            pos += 2;
        } else if (c == 'x' && pos + 3 < s.size() && HexDigit(s[pos + 2]) >= 0 && HexDigit(s[pos + 3]) >= 0) {
            const auto b = std::uint8_t(HexDigit(s[pos + 2]) * 16 + HexDigit(s[pos + 3]));
            if (b == 0)
                Problem(line, "\\x00 would end the paragraph");
            text.push_back(b);
            pos += 4;
        } else {
            Problem(line, "unknown escape '\\" + std::string(1, c) + "' (escapes: \\\\ \\{ \\} \\n \\xHH)");
            pos += 2;
        }
    }

    const FontCharsets& charsets;
    std::vector<MarkupProblem>& problems;
};

bool BlankLine(std::string_view line) {
    for (char c : line)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

} // namespace

std::size_t Utf8SequenceAt(std::string_view s, std::size_t at, char32_t& cp) {
    const auto byte = [&](std::size_t i) { return std::uint8_t(s[i]); };
    const std::uint8_t c = byte(at);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        cp = c & 0x1F;
        minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        cp = c & 0x0F;
        minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        cp = c & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (s.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (byte(at + i) & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

std::size_t FirstBadUtf8(std::string_view text) {
    char32_t cp = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceAt(text, i, cp);
        if (length == 0)
            return i;
        i += length;
    }
    return std::string_view::npos;
}

std::vector<SourceParagraph> ParseEntryBody(std::string_view body, int firstLine,
                                            const FontCharsets& charsets,
                                            std::vector<MarkupProblem>& problems) {
    BodyParser parser(charsets, problems);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= body.size();) {
        const std::size_t end = std::min(body.find('\n', start), body.size());
        lines.push_back(body.substr(start, end - start));
        start = end + 1;
    }
    for (std::size_t i = 0; i < lines.size();) {
        if (BlankLine(lines[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < lines.size() && !BlankLine(lines[j]))
            ++j;
        // The block's lines are contiguous in `body`.
        const std::size_t from = std::size_t(lines[i].data() - body.data());
        const std::size_t to = std::size_t(lines[j - 1].data() - body.data()) + lines[j - 1].size();
        parser.Block(body.substr(from, to - from), firstLine + int(i));
        i = j;
    }
    return std::move(parser.out);
}

std::string PrintEntryBody(const std::vector<SourceParagraph>& paragraphs, const FontCharsets& charsets) {
    std::string out;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const SourceParagraph& p = paragraphs[i];
        const bool newBlock = i == 0 || !p.continueRow;
        const bool blockEnds = i + 1 == paragraphs.size() || !paragraphs[i + 1].continueRow;
        if (newBlock && i > 0)
            out += "\n\n";
        const std::vector<std::string> words = TagWords(p, newBlock && p.continueRow);
        if (!newBlock || !words.empty() || p.text.empty()) {
            out += '{';
            for (std::size_t w = 0; w < words.size(); ++w)
                out += (w ? " " : "") + words[w];
            out += '}';
        }
        const std::uint8_t charset = p.style == Style::Font ? charsets.Of(p.font) : 0;
        AppendBodyText(out, p.text, charset, blockEnds);
    }
    if (!out.empty())
        out += '\n';
    return out;
}

Bytes ParseNoteText(std::string_view text, int firstLine, std::uint8_t charset,
                    std::vector<MarkupProblem>& problems) {
    Bytes out;
    int line = firstLine;
    bool tooWide = false;
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    for (std::size_t pos = 0; pos < text.size();) {
        const char c = text[pos];
        if (c == '\n') {
            out.push_back('\n');
            ++line;
            ++pos;
            continue;
        }
        if (c == '\\') {
            const char e = pos + 1 < text.size() ? text[pos + 1] : '\0';
            if (e == '\\' || e == '{' || e == '}') {
                out.push_back(std::uint8_t(e));
                pos += 2;
            } else if (e == 'n') {
                out.push_back('\n');
                pos += 2;
            } else if (e == 'x' && pos + 3 < text.size() && HexDigit(text[pos + 2]) >= 0 &&
                       HexDigit(text[pos + 3]) >= 0) {
                const auto b = std::uint8_t(HexDigit(text[pos + 2]) * 16 + HexDigit(text[pos + 3]));
                if (b == 0)
                    problems.push_back({line, "\\x00 would end the note"});
                out.push_back(b);
                pos += 4;
            } else {
                problems.push_back({line, "unknown escape in a note (escapes: \\\\ \\n \\xHH)"});
                pos += 2;
            }
            continue;
        }
        char32_t cp = 0;
        std::size_t length = Utf8SequenceAt(text, pos, cp);
        if (length == 0)
            length = 1;
        if (cp == 0) {
            problems.push_back({line, "a NUL character would end the note"});
        } else if (charset == 0) {
            out.insert(out.end(), text.begin() + std::ptrdiff_t(pos),
                       text.begin() + std::ptrdiff_t(pos + length));
        } else if (cp > 0xFF) {
            if (!tooWide)
                problems.push_back(
                    {line, "font 0 has a one-byte character set: only U+0000 to U+00FF (or \\xHH)"});
            tooWide = true;
        } else {
            out.push_back(std::uint8_t(cp));
        }
        pos += length;
    }
    return out;
}

std::string PrintNoteText(const Bytes& text, std::uint8_t charset) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\n') {
            ProtectLineEnd(out);
            out += '\n';
            ++i;
            continue;
        }
        i += AppendTextChar(out, text, i, charset, TextForm::Note);
    }
    ProtectLineEnd(out);
    return out + '\n';
}

namespace {

void AppendTomlChar(std::string& out, char ch) {
    const auto c = std::uint8_t(ch);
    if (c == '"' || c == '\\') {
        out += '\\';
        out += ch;
    } else if (c == '\n') {
        out += "\\n";
    } else if (c == '\t') {
        out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04X", c);
        out += buffer;
    } else {
        out += ch;
    }
}

} // namespace

std::string TomlQuote(std::string_view utf8) {
    std::string out = "\"";
    for (char ch : utf8)
        AppendTomlChar(out, ch);
    return out + '"';
}

std::string TomlText(const Bytes& text, bool multiline) {
    const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
    if (FirstBadUtf8(view) != std::string_view::npos || view.find('\0') != std::string_view::npos)
        return "{ hex = \"" + HexBytes(text) + "\" }";
    if (!multiline || view.find('\n') == std::string_view::npos)
        return TomlQuote(view);
    // A multi-line string: its first line end is not part of it; a space
    // before a line end is escaped so that editors keep it.
    std::string out = "\"\"\"\n";
    for (std::size_t i = 0; i < view.size(); ++i) {
        const bool lineEnd = i + 1 == view.size() || view[i + 1] == '\n';
        if (view[i] == '\n')
            out += '\n';
        else if (view[i] == ' ' && lineEnd)
            out += "\\u0020";
        else
            AppendTomlChar(out, view[i]);
    }
    return out + "\"\"\"";
}

std::string HexBytes(const Bytes& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

bool ParseHexBytes(std::string_view hex, Bytes& out) {
    if (hex.size() % 2 != 0)
        return false;
    out.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(std::uint8_t(hi * 16 + lo));
    }
    return true;
}

} // namespace authoring
