// Writing the paragraph markup of entry records. A Paragraph collects its
// attribute elements, header and body; Markup strings paragraphs together and
// counts them for ContentBuilder::AddEntry:
//
//   Markup m;
//   m.Add(Paragraph().Center().Font(1).Text("Museum"));
//   m.Add(Paragraph().Phone("555-0100"));
//   m.Add(Paragraph().ContinueRow().Column(64).Text("Open"));
//   builder.AddEntry(category, "City Museum", m.Count(), m.Bytes());
#pragma once

#include "authoring/PdbWriter.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace authoring {

// Values of the record-link element's kind byte.
enum class RecordLinkKind : std::uint8_t {
    Lookup = 0,
    LookupToo = 1, // a second value that also means lookup
    Record = 2,
    Category = 3,
};

class Paragraph {
public:
    static constexpr std::uint8_t kHiddenStyle = 62;
    static constexpr std::uint8_t kPictureStyle = 63;
    static constexpr std::uint8_t kMaxFont = 61;

    // Header: font number (0-61; larger numbers are written as 61), and
    // whether the paragraph goes on in the current row.
    Paragraph& Font(std::uint8_t font);
    Paragraph& ContinueRow();

    // Attribute elements, written in the order they are called.
    Paragraph& Column(std::uint8_t x);
    Paragraph& Right();
    Paragraph& Center();
    Paragraph& Color(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    Paragraph& Event();
    Paragraph& Lookup(std::uint16_t record) { return RecordLink(RecordLinkKind::Lookup, record); }
    Paragraph& JumpRecord(std::uint16_t record) { return RecordLink(RecordLinkKind::Record, record); }
    Paragraph& JumpCategory(std::uint16_t record) { return RecordLink(RecordLinkKind::Category, record); }
    Paragraph& RecordLink(RecordLinkKind kind, std::uint16_t record);
    // Any element: the tag as given (its length bits included) and operands.
    Paragraph& Element(std::uint8_t tag, std::initializer_list<std::uint8_t> operands = {});
    Paragraph& Element(std::uint8_t tag, const authoring::Bytes& operands);

    // Phone, web and e-mail links take their text from the body, so their
    // element is always written last, right before the header, and the text
    // (Windows-1252 on the device; keep it ASCII) is appended to the body.
    Paragraph& Phone(std::string_view number);
    Paragraph& Web(std::string_view address);
    Paragraph& Email(std::string_view address);

    // Body text as bytes: UTF-8 for character-set-0 fonts, single-byte codes
    // otherwise. NUL bytes would end the body early and are dropped.
    Paragraph& Text(std::string_view text);
    Paragraph& LineBreak();

    // A paragraph the view skips (its text stays searchable), and a picture:
    // the record index of an image record, with no text.
    Paragraph& Hidden();
    Paragraph& Picture(std::uint16_t imageRecord);

    authoring::Bytes Bytes() const;

private:
    authoring::Bytes elements;
    std::uint8_t bodyLink = 0; // tag of a phone, web or e-mail element; 0 = none
    std::uint8_t style = 0;
    bool continueRow = false;
    std::uint16_t picture = 0;
    std::string body;
};

class Markup {
public:
    Markup& Add(const Paragraph& paragraph);
    std::uint16_t Count() const { return count; }
    const authoring::Bytes& Bytes() const { return bytes; }

private:
    std::uint16_t count = 0;
    authoring::Bytes bytes;
};

} // namespace authoring
