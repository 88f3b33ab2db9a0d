#include "authoring/Markup.h"

namespace authoring {

namespace {

constexpr std::uint8_t Tag(std::uint8_t type, std::uint8_t length) {
    return std::uint8_t(length << 4 | type);
}

} // namespace

Paragraph& Paragraph::Font(std::uint8_t font) {
    style = font > kMaxFont ? kMaxFont : font;
    return *this;
}

Paragraph& Paragraph::ContinueRow() {
    continueRow = true;
    return *this;
}

Paragraph& Paragraph::Column(std::uint8_t x) {
    return Element(Tag(2, 2), {x});
}
Paragraph& Paragraph::Right() {
    return Element(Tag(3, 1));
}
Paragraph& Paragraph::Center() {
    return Element(Tag(4, 1));
}
Paragraph& Paragraph::Color(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return Element(Tag(9, 4), {red, green, blue});
}
Paragraph& Paragraph::Event() {
    return Element(Tag(8, 1));
}

Paragraph& Paragraph::RecordLink(RecordLinkKind kind, std::uint16_t record) {
    return Element(Tag(10, 4), {std::uint8_t(kind), std::uint8_t(record >> 8), std::uint8_t(record)});
}

Paragraph& Paragraph::Element(std::uint8_t tag, std::initializer_list<std::uint8_t> operands) {
    elements.push_back(tag & 0x7F);
    elements.insert(elements.end(), operands.begin(), operands.end());
    return *this;
}

Paragraph& Paragraph::Element(std::uint8_t tag, const authoring::Bytes& operands) {
    elements.push_back(tag & 0x7F);
    elements.insert(elements.end(), operands.begin(), operands.end());
    return *this;
}

Paragraph& Paragraph::Phone(std::string_view number) {
    bodyLink = Tag(5, 1);
    return Text(number);
}

Paragraph& Paragraph::Web(std::string_view address) {
    bodyLink = Tag(6, 1);
    return Text(address);
}

Paragraph& Paragraph::Email(std::string_view address) {
    bodyLink = Tag(7, 1);
    return Text(address);
}

Paragraph& Paragraph::Text(std::string_view text) {
    for (char c : text)
        if (c != '\0')
            body.push_back(c);
    return *this;
}

Paragraph& Paragraph::LineBreak() {
    body.push_back('\n');
    return *this;
}

Paragraph& Paragraph::Hidden() {
    style = kHiddenStyle;
    return *this;
}

Paragraph& Paragraph::Picture(std::uint16_t imageRecord) {
    style = kPictureStyle;
    picture = imageRecord;
    return *this;
}

authoring::Bytes Paragraph::Bytes() const {
    authoring::Bytes out(elements);
    if (bodyLink != 0)
        out.push_back(bodyLink);
    out.push_back(std::uint8_t(0x80 | (continueRow ? 0x40 : 0) | style));
    if (style == kPictureStyle) {
        out.push_back(std::uint8_t(picture >> 8));
        out.push_back(std::uint8_t(picture));
        return out;
    }
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(0);
    return out;
}

Markup& Markup::Add(const Paragraph& paragraph) {
    authoring::Bytes b = paragraph.Bytes();
    bytes.insert(bytes.end(), b.begin(), b.end());
    ++count;
    return *this;
}

} // namespace authoring
